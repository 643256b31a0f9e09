// The library registers the queued types by the names signals spell; these connections are made by
// name (SIGNAL/SLOT) to an object in another thread, so each value travels queued and is looked up
// by exactly that name.

#include <lib-common/BaseDeviceAppConfig.h>
#include <lib-common/CalResult.h>
#include <lib-common/ConfigIndexName.h>
#include <lib-common/DeviceIndex.h>
#include <lib-common/ModularDeviceConfig.h>
#include <lib-common/ModularDeviceStatus.h>
#include <lib-common/ValueEquality.h>
#include <lib-common/ConfigKey.h>
#include <qem-daq/config/ProgramDescription.h>
#include <qem-daq/discovery/LldpInfo.h>
#include <qem-daq/fsm/FsmState.h>
#include <qem-daq/rc/RcRunId.h>
#include <qem-daq/rc/RemoteControlServerStatus.h>
#include <qem-daq/rc/RunDocument.h>
#include <qem-daq/rc/TelnetBlockedEvents.h>

#include <QThread>
#include <QtTest>

// Sends each value back as it arrived.
class Echo : public QObject
{
    Q_OBJECT

public slots:
    // Runs in m_thread, where this object lives. The references point into the copies the queued
    // event holds, so they are good only until the slot returns; the emit below has them copied
    // again for the way back.
    void takeConfig(const ConfigKey &key, const BaseDeviceAppConfig &config) { emit configEchoed(key, config); }
    void takeBoard(const DeviceIndex &index, const ModularDeviceConfig &config, const ModularDeviceStatus &status,
                   const CalResult &result)
    {
        emit boardEchoed(index, config, status, result);
    }
    // The enum travels by value and its name is looked up for the queue just as the class types'
    // are.
    void takeState(FsmState state, const DeviceIndexEnabledMap &list, const ConfigIndexName &name)
    {
        emit stateEchoed(state, list, name);
    }
    void takeRun(const RcRunId &id, const RunDocument &document, const RemoteControlServerStatus &status,
                 const TelnetBlockedEvents &blocked)
    {
        emit runEchoed(id, document, status, blocked);
    }
    void takeDiscovery(const LldpInfoCache &cache, const QHostAddress &address, const ProgramDescription &description)
    {
        emit discoveryEchoed(cache, address, description);
    }

signals:
    // These signals must keep the parameter types and order of the slots above and of Sender's
    // signals. The connections compare signatures as text at run time, so a mismatch still
    // compiles and shows only as a failed connect in initTestCase.
    void configEchoed(const ConfigKey &key, const BaseDeviceAppConfig &config);
    void boardEchoed(const DeviceIndex &index, const ModularDeviceConfig &config, const ModularDeviceStatus &status,
                     const CalResult &result);
    void stateEchoed(FsmState state, const DeviceIndexEnabledMap &list, const ConfigIndexName &name);
    void runEchoed(const RcRunId &id, const RunDocument &document, const RemoteControlServerStatus &status,
                   const TelnetBlockedEvents &blocked);
    void discoveryEchoed(const LldpInfoCache &cache, const QHostAddress &address,
                         const ProgramDescription &description);
};

// Both ends in the test's thread: one sends, the other re-emits what comes back.
class Sender : public QObject
{
    Q_OBJECT

signals:
    // Spell the types as the library registers them. Another alias of the same type would be the
    // same to the compiler, but a different name to SIGNAL() and to the queue's lookup.
    void config(const ConfigKey &key, const BaseDeviceAppConfig &config);
    void board(const DeviceIndex &index, const ModularDeviceConfig &config, const ModularDeviceStatus &status,
               const CalResult &result);
    void state(FsmState state, const DeviceIndexEnabledMap &list, const ConfigIndexName &name);
    void run(const RcRunId &id, const RunDocument &document, const RemoteControlServerStatus &status,
             const TelnetBlockedEvents &blocked);
    void discovery(const LldpInfoCache &cache, const QHostAddress &address, const ProgramDescription &description);
};

// Checks the names directly, then sends sample values round one loop: m_sender emits, Echo's slot
// runs in m_thread and emits its own signal, and m_back re-emits that in the test's thread, where
// a QSignalSpy records it. initTestCase builds the loop once for all the tests. Each round trip
// has a signal of its own, so a late answer to one cannot be taken for the answer to another.
class tst_MetaTypes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void registeredByName_data();
    void registeredByName();
    void configRoundTrip();
    void boardRoundTrip();
    void stateRoundTrip();
    void runControlRoundTrip();
    void discoveryRoundTrip();

private:
    QThread m_thread;
    // Created in initTestCase without a parent and deleted as m_thread ends, so it dangles after
    // cleanupTestCase.
    Echo *m_echo = nullptr;
    Sender m_sender;
    // Far end of the loop. The round trips spy on this one, since a spy on m_sender would record
    // the value before it had travelled.
    Sender m_back;
};

void tst_MetaTypes::initTestCase()
{
    // No parent: QObject refuses to move an object that has one to another thread.
    m_echo = new Echo;
    m_echo->moveToThread(&m_thread);
    // finished is emitted in the ending thread, which still carries out deferred deletions after
    // it, so the Echo is destroyed in the thread it lives in.
    connect(&m_thread, &QThread::finished, m_echo, &QObject::deleteLater);
    m_thread.start();
    // Signatures are written in normalized form, without const and &. A true result proves only
    // that both exist and match: the connection type is automatic and chosen at each emit, so a
    // type that cannot be queued shows up later, as a spy.wait() that times out.
    QVERIFY(connect(&m_sender, SIGNAL(config(ConfigKey, BaseDeviceAppConfig)), m_echo,
                    SLOT(takeConfig(ConfigKey, BaseDeviceAppConfig))));
    QVERIFY(connect(&m_sender, SIGNAL(board(DeviceIndex, ModularDeviceConfig, ModularDeviceStatus, CalResult)), m_echo,
                    SLOT(takeBoard(DeviceIndex, ModularDeviceConfig, ModularDeviceStatus, CalResult))));
    QVERIFY(connect(&m_sender, SIGNAL(state(FsmState, DeviceIndexEnabledMap, ConfigIndexName)), m_echo,
                    SLOT(takeState(FsmState, DeviceIndexEnabledMap, ConfigIndexName))));
    QVERIFY(connect(&m_sender, SIGNAL(run(RcRunId, RunDocument, RemoteControlServerStatus, TelnetBlockedEvents)),
                    m_echo, SLOT(takeRun(RcRunId, RunDocument, RemoteControlServerStatus, TelnetBlockedEvents))));
    QVERIFY(connect(&m_sender, SIGNAL(discovery(LldpInfoCache, QHostAddress, ProgramDescription)), m_echo,
                    SLOT(takeDiscovery(LldpInfoCache, QHostAddress, ProgramDescription))));
    // And back, queued again, by name.
    QVERIFY(connect(m_echo, SIGNAL(configEchoed(ConfigKey, BaseDeviceAppConfig)), &m_back,
                    SIGNAL(config(ConfigKey, BaseDeviceAppConfig))));
    // A signal connected to a signal: m_back emits as soon as the test's thread handles the queued
    // call, with no slot between.
    QVERIFY(connect(m_echo, SIGNAL(boardEchoed(DeviceIndex, ModularDeviceConfig, ModularDeviceStatus, CalResult)),
                    &m_back, SIGNAL(board(DeviceIndex, ModularDeviceConfig, ModularDeviceStatus, CalResult))));
    QVERIFY(connect(m_echo, SIGNAL(stateEchoed(FsmState, DeviceIndexEnabledMap, ConfigIndexName)), &m_back,
                    SIGNAL(state(FsmState, DeviceIndexEnabledMap, ConfigIndexName))));
    QVERIFY(connect(m_echo, SIGNAL(runEchoed(RcRunId, RunDocument, RemoteControlServerStatus, TelnetBlockedEvents)),
                    &m_back, SIGNAL(run(RcRunId, RunDocument, RemoteControlServerStatus, TelnetBlockedEvents))));
    QVERIFY(connect(m_echo, SIGNAL(discoveryEchoed(LldpInfoCache, QHostAddress, ProgramDescription)), &m_back,
                    SIGNAL(discovery(LldpInfoCache, QHostAddress, ProgramDescription))));
}

void tst_MetaTypes::cleanupTestCase()
{
    // quit() only asks the event loop to end; wait() blocks until the thread has finished.
    // Destroying a QThread that still runs, as m_thread would be with the test object, aborts the
    // program.
    m_thread.quit();
    m_thread.wait();
}

// One row for each name, so a failure tells which one is unknown. Some, such as DaqModule,
// ProgramIndex and LldpInfo, are carried by no signal here and are checked by this test alone. A
// new queued type needs its row here.
void tst_MetaTypes::registeredByName_data()
{
    QTest::addColumn<QByteArray>("name");
    for (const char *name : {"BaseDeviceAppConfig", "ModularDeviceConfig", "ModularDeviceStatus", "CalResult",
                             "DeviceIndex", "DeviceIndexEnabled", "DeviceIndexEnabledMap", "DaqModule", "ProgramIndex",
                             "ConfigurationName", "ConfigIndexName", "ConfigKey", "FsmState", "ProgramConfigIndex",
                             "ProgramDescription", "ClientIndex", "RcRunId", "RunDocument",
                             "RemoteControlServerStatus", "TelnetBlockedEvents", "QHostAddress", "LldpInfo",
                             "LldpInfoCache"})
        QTest::newRow(name) << QByteArray(name);
}

void tst_MetaTypes::registeredByName()
{
    QFETCH(QByteArray, name);
    // Looks the name up at run time, as text. An alias counts as a name of its own: registering
    // the type behind it does not make the alias known. Nothing in this test registers a type
    // itself.
    QVERIFY(QMetaType::type(name.constData()) != QMetaType::UnknownType);
}

void tst_MetaTypes::configRoundTrip()
{
    BaseDeviceAppConfig config;
    config.allowRemoteControl = false;
    config.findDevice(DeviceIndex(0xD8, 0x42)).enabled = true;
    QSignalSpy spy(&m_back, &Sender::config);
    // Returns before the answer exists: the Echo's reply is queued to this thread and can be
    // delivered only while wait() below runs the event loop, so the spy cannot miss it.
    emit m_sender.config(17, config);
    QVERIFY(spy.wait());
    // first() is the argument list of the first emission recorded, and at(n) follows the signal's
    // parameter order.
    QCOMPARE(spy.first().at(0).value<ConfigKey>(), 17);
    QVERIFY(qem::valueEqual(spy.first().at(1).value<BaseDeviceAppConfig>(), config));
}

void tst_MetaTypes::boardRoundTrip()
{
    // One index goes into the argument of its own and into the config, the status and the result,
    // so all four name the same board, D0:77.
    const DeviceIndex index(0xD0, 0x77);
    ModularDeviceConfig config;
    config.index = index;
    config.enabled = true;
    ModularDeviceStatus status;
    status.connected = true;
    status.index = index;
    CalResult result;
    result.index = index;
    result.nCh = 16;
    result.temps.insert(QStringLiteral("fpga"), 41.5);
    QSignalSpy spy(&m_back, &Sender::board);
    emit m_sender.board(index, config, status, result);
    QVERIFY(spy.wait());
    QCOMPARE(spy.first().at(0).value<DeviceIndex>(), index);
    QVERIFY(qem::valueEqual(spy.first().at(1).value<ModularDeviceConfig>(), config));
    QVERIFY(qem::valueEqual(spy.first().at(2).value<ModularDeviceStatus>(), status));
    QVERIFY(qem::valueEqual(spy.first().at(3).value<CalResult>(), result));
}

void tst_MetaTypes::stateRoundTrip()
{
    DeviceIndexEnabledMap list;
    // The key and the index inside the value are the same, E4:1, so the entry is consistent in
    // itself.
    list.insert(DeviceIndex(0xE4, 1), DeviceIndexEnabled(DeviceIndex(0xE4, 1), true));
    const ConfigIndexName name(ProgramIndex(QStringLiteral("lab"), QStringLiteral("b")), ConfigurationName("beam"));
    QSignalSpy spy(&m_back, &Sender::state);
    emit m_sender.state(FsmState::Calibrating, list, name);
    QVERIFY(spy.wait());
    QCOMPARE(spy.first().at(0).value<FsmState>(), FsmState::Calibrating);
    QVERIFY(qem::valueEqual(spy.first().at(1).value<DeviceIndexEnabledMap>(), list));
    QCOMPARE(spy.first().at(2).value<ConfigIndexName>(), name);
}

void tst_MetaTypes::runControlRoundTrip()
{
    const RcRunId id(QStringLiteral("A"), 12);
    // The document carries the same run id that is also sent as the first argument, so the id is
    // checked both alone and nested.
    const RunDocument document(id, ClientIndex(), QJsonObject{{QStringLiteral("k"), 1}});
    RemoteControlServerStatus status;
    status.connected = true;
    status.hostAddress = QHostAddress(QHostAddress::LocalHost);
    TelnetBlockedEvents blocked;
    blocked.insert(DeviceIndex(0xD0, 3), 99);
    QSignalSpy spy(&m_back, &Sender::run);
    emit m_sender.run(id, document, status, blocked);
    QVERIFY(spy.wait());
    QCOMPARE(spy.first().at(0).value<RcRunId>(), id);
    QCOMPARE(spy.first().at(1).value<RunDocument>(), document);
    QCOMPARE(spy.first().at(2).value<RemoteControlServerStatus>(), status);
    QCOMPARE(spy.first().at(3).value<TelnetBlockedEvents>(), blocked);
}

void tst_MetaTypes::discoveryRoundTrip()
{
    LldpInfo info;
    info.index = DeviceIndex(0xE6, 5);
    info.hostAddress = QHostAddress(QStringLiteral("127.0.0.1"));
    info.systemName = QStringLiteral("kib-5");
    LldpInfoCache cache;
    // Keyed by the entry's own index, E6:5. The entry's address is sent once more as the second
    // argument, which checks QHostAddress by itself too.
    cache.insert(info.index, info);
    ProgramDescription description;
    description.entries.insert(QStringLiteral("run"), QStringLiteral("true"));
    QSignalSpy spy(&m_back, &Sender::discovery);
    emit m_sender.discovery(cache, info.hostAddress, description);
    QVERIFY(spy.wait());
    QVERIFY(qem::valueEqual(spy.first().at(0).value<LldpInfoCache>(), cache));
    QCOMPARE(spy.first().at(1).value<QHostAddress>(), info.hostAddress);
    QCOMPARE(spy.first().at(2).value<ProgramDescription>(), description);
}

// A QCoreApplication is enough: the queued answers need an event loop in this thread, but no
// display.
QTEST_GUILESS_MAIN(tst_MetaTypes)
#include "tst_MetaTypes.moc"
