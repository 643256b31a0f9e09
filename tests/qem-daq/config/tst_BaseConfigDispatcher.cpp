// The dispatcher's commit rules: what a change sends, what an unchanged input does not send, the
// order of commits made from inside a subscriber, the shared-block setters, the device list, the
// queued hand-over to one board, and the selector relay; and that a subscriber comparing what it
// receives with what it holds still sees every change, as committed, although the dispatcher lets
// the new document keep the old one's unchanged data.

#include "../../lib-common/RecordWalk.h"

#include <qem-daq/config/ReadoutAppConfigDispatcher.h>
#include <qem-daq/config/RecordJson.h>

#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <functional>
#include <limits>

namespace {

// Indices rise with n, for example board(2) is DeviceIndex(0xD0, 0x1002).
// changeCommitsWholeAndPerBoard relies on this when it expects the entries to be sent in the order
// 0, 1, 2.
DeviceIndex board(int n)
{
    return DeviceIndex(0xD0, 0x1000 + n);
}

BaseDeviceAppConfig documentWith(int boards, bool enabled = true)
{
    BaseDeviceAppConfig doc;
    // findDevice creates the entry when there is none, so documentWith(2) ends up holding board(0)
    // and board(1).
    for (int i = 0; i < boards; ++i)
        doc.findDevice(board(i)).enabled = enabled;
    return doc;
}

// Three boards with a calibration result, built afresh on every call (sharing no data).
BaseDeviceAppConfig calibratedDocument()
{
    BaseDeviceAppConfig doc = documentWith(3);
    for (ModularDeviceConfig &entry : doc.deviceConfigs) {
        // Channels 0 to 3 get means 100 to 103 and offsets 0, 0.5, 1 and 1.5. Channel 0 therefore
        // holds a positive zero, which nanAndNegativeZeroReachTheSubscriber later replaces with a
        // negative one.
        for (int ch = 0; ch < 4; ++ch) {
            BaselineStats s;
            s.mean = 100 + ch;
            entry.calResult.baseline.insert(ch, s);
            entry.calResult.thrOffsets.insert(ch, 0.5 * ch);
        }
        entry.adcBaselineOffsets = QVector<short>(4, -100);
    }
    return doc;
}

// What a subscriber holds that takes a configuration only when it differs from what it holds, as
// the programs' windows and board objects do.
struct Holding
{
    BaseDeviceAppConfig held;
    // Counts the configurations that differed from the held one, not the broadcasts received.
    int taken = 0;
};

// The slot keeps a reference to h, so h must stay alive for as long as d sends configurations.
void holdChanges(BaseConfigDispatcher &d, Holding &h)
{
    QObject::connect(&d, &BaseConfigDispatcher::configChanged, &d, [&h](const ConfigKey &, const BaseDeviceAppConfig &c) {
        // The comparison is by value. If the dispatcher changed data that the held copy shares,
        // both sides would look equal here and the change would be lost.
        if (c == h.held)
            return;
        h.held = c;
        ++h.taken;
    });
}

} // namespace

// Keeps every configuration it is sent; an optional hook runs inside the slot.
class Subscriber : public QObject
{
    Q_OBJECT

public:
    QList<QPair<ConfigKey, BaseDeviceAppConfig>> received;
    // Called after the configuration is recorded, so a commit made from the hook cannot put a
    // newer entry ahead of the one being handled.
    std::function<void(const ConfigKey &, const BaseDeviceAppConfig &)> hook;

signals:
    void configChanged(const BaseDeviceAppConfig &config) const;

public slots:
    void setConfig(const ConfigKey &key, const BaseDeviceAppConfig &config)
    {
        received.append({key, config});
        if (hook)
            hook(key, config);
    }
};

// A board object: takes only the entries of its own index.
class FakeBoard : public QObject
{
    Q_OBJECT

public:
    explicit FakeBoard(const DeviceIndex &index) : m_index(index) {}
    DeviceIndex getDeviceIndex() const { return m_index; }
    QList<QPair<ConfigKey, ModularDeviceConfig>> received;
    int foreign = 0;

public slots:
    void setDeviceConfig(const DeviceIndex &index, const ConfigKey &key, const ModularDeviceConfig &config)
    {
        if (index != m_index) {
            ++foreign;
            return;
        }
        received.append({key, config});
    }

private:
    DeviceIndex m_index;
};

// The device dispatcher's side of the device-list link: keeps the list, re-emits only on change.
class FakeDeviceDispatcher : public QObject
{
    Q_OBJECT

public:
    DeviceIndexEnabledMap list;
    int emitted = 0;

signals:
    void deviceListChanged(const DeviceIndexEnabledMap &map);

public slots:
    void setDeviceList(const DeviceIndexEnabledMap &map)
    {
        if (qem::valueEqual(map, list))
            return;
        // The list is stored before the signal goes out. When the dispatcher answers with the same
        // map from inside the emit, the comparison above already finds it equal and the exchange
        // stops.
        list = map;
        ++emitted;
        emit deviceListChanged(list);
    }
};

// Counts calls of the virtual setter, so that a test sees which setConfig a link reaches.
class CountingDispatcher : public ReadoutAppConfigDispatcher
{
    Q_OBJECT

public:
    int overrideCalls = 0;
    // Counts the call and still passes it to the base class, so the commit itself takes place as
    // usual.
    void setConfig(const BaseDeviceAppConfig &config) override
    {
        ++overrideCalls;
        ReadoutAppConfigDispatcher::setConfig(config);
    }
};

using DispatcherStep = std::function<void(BaseConfigDispatcher &)>;
using DocumentCheck = std::function<bool(const ModularDeviceConfig &)>;
// Test data columns travel through QVariant, which can hold these function types only once they
// are declared as meta-types.
Q_DECLARE_METATYPE(DispatcherStep)
Q_DECLARE_METATYPE(DocumentCheck)

class tst_BaseConfigDispatcher : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first test. QSignalSpy can record an argument only if its type is known
    // to the meta-type system, and so can a queued connection deliver one.
    void initTestCase()
    {
        qRegisterMetaType<BaseDeviceAppConfig>("BaseDeviceAppConfig");
        qRegisterMetaType<ModularDeviceConfig>("ModularDeviceConfig");
        qRegisterMetaType<ConfigKey>("ConfigKey");
        qRegisterMetaType<DeviceIndex>("DeviceIndex");
        qRegisterMetaType<DeviceIndexEnabledMap>("DeviceIndexEnabledMap");
        qRegisterMetaType<ConfigIndexName>("ConfigIndexName");
        qRegisterMetaType<TrigCtrlStatConfig>("TrigCtrlStatConfig");
        qRegisterMetaType<FirFilterConfig>("FirFilterConfig");
        qRegisterMetaType<WaveBlcConfig>("WaveBlcConfig");
        qRegisterMetaType<TtlIoConfig>("TtlIoConfig");
        qRegisterMetaType<Ad5622Config>("Ad5622Config");
        qRegisterMetaType<AdcLemoMuxCtrlConfig>("AdcLemoMuxCtrlConfig");
        qRegisterMetaType<RunLogicConfig>("RunLogicConfig");
    }

    void freshDispatcherHoldsDefaultUnderNoKey()
    {
        ReadoutAppConfigDispatcher d;
        // Key -1 stands for nothing committed yet; the first commit then gets key 0.
        QCOMPARE(d.getConfigKey(), ConfigKey(-1));
        QVERIFY(d.getAppConfigCache() == BaseDeviceAppConfig());
        QVERIFY(!d.getConfigSelector());
    }

    void instanceIsOneObject()
    {
        ReadoutAppConfigDispatcher *first = ReadoutAppConfigDispatcher::instance();
        QVERIFY(first != nullptr);
        QVERIFY(!first->parent());
        // What one caller commits, every later caller holds: one object, not a fresh one per call.
        BaseDeviceAppConfig config = first->getAppConfigCache();
        // Adding to the current value makes the document differ from the cache whatever the shared
        // object held before, so setConfig has a real change to commit.
        config.auxValue = config.auxValue + 23;
        first->setConfig(config);
        ReadoutAppConfigDispatcher *second = ReadoutAppConfigDispatcher::instance();
        QCOMPARE(second, first);
        QCOMPARE(second->getAppConfigCache().auxValue, config.auxValue);
        QCOMPARE(second->getConfigKey(), first->getConfigKey());
    }

    void equalConfigurationSendsNothing()
    {
        ReadoutAppConfigDispatcher d;
        QSignalSpy config(&d, &BaseConfigDispatcher::configChanged);
        QSignalSpy devices(&d, &BaseConfigDispatcher::deviceConfigChanged);
        QSignalSpy list(&d, &BaseConfigDispatcher::deviceListChanged);
        // A default document equals what a fresh dispatcher already holds, so even the first
        // setConfig call is no commit and the key stays at -1.
        d.setConfig(BaseDeviceAppConfig());
        QCOMPARE(config.count(), 0);
        QCOMPARE(devices.count(), 0);
        QCOMPARE(list.count(), 0);
        QCOMPARE(d.getConfigKey(), ConfigKey(-1));

        d.setConfig(documentWith(2));
        // The second document is built separately, so it is its content that must be recognised as
        // equal. Of the two calls only the first commits, which leaves the key at 0.
        d.setConfig(documentWith(2));
        QCOMPARE(config.count(), 1);
        QCOMPARE(d.getConfigKey(), ConfigKey(0));
    }

    void changeCommitsWholeAndPerBoard()
    {
        ReadoutAppConfigDispatcher d;
        QSignalSpy config(&d, &BaseConfigDispatcher::configChanged);
        QSignalSpy devices(&d, &BaseConfigDispatcher::deviceConfigChanged);
        QSignalSpy list(&d, &BaseConfigDispatcher::deviceListChanged);
        QSignalSpy trig(&d, &BaseConfigDispatcher::trigCtrlStatConfigChanged);

        BaseDeviceAppConfig doc = documentWith(3);
        // With board 2 disabled, the list must still name three boards while its enabled set holds
        // two.
        doc.findDevice(board(2)).enabled = false;
        d.setConfig(doc);
        QCOMPARE(config.count(), 1);
        QCOMPARE(config.at(0).at(0).value<ConfigKey>(), ConfigKey(0));
        QVERIFY(config.at(0).at(1).value<BaseDeviceAppConfig>() == doc);
        // One signal for each board, all under the key of the whole document and in index order.
        QCOMPARE(devices.count(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(devices.at(i).at(0).value<DeviceIndex>(), board(i));
            QCOMPARE(devices.at(i).at(1).value<ConfigKey>(), ConfigKey(0));
            QVERIFY(devices.at(i).at(2).value<ModularDeviceConfig>() == doc.deviceConfigs.value(board(i)));
        }
        QCOMPARE(list.count(), 1);
        const auto map = list.at(0).at(0).value<DeviceIndexEnabledMap>();
        QCOMPARE(map.size(), 3);
        QCOMPARE(map.getEnabled(), (QSet<DeviceIndex>{board(0), board(1)}));
        // This commit sends the trigger block too, although documentWith left it at its default.
        QCOMPARE(trig.count(), 1);

        // A change that leaves the enabled map as it was: no new device list.
        doc.auxValue = 42;
        d.setConfig(doc);
        QCOMPARE(config.count(), 2);
        QCOMPARE(config.at(1).at(0).value<ConfigKey>(), ConfigKey(1));
        // Three more board signals: the second commit sends all three entries again although only
        // a document-level field changed.
        QCOMPARE(devices.count(), 6);
        QCOMPARE(list.count(), 1);

        doc.findDevice(board(2)).enabled = true;
        d.setConfig(doc);
        QCOMPARE(list.count(), 2);
        QCOMPARE(list.at(1).at(0).value<DeviceIndexEnabledMap>().getEnabled().size(), 3);
    }

    // A subscriber that commits from inside its slot: every subscriber must end with the newest
    // configuration, and nobody may receive an older key after a newer one.
    void commitFromInsideSubscriber_data()
    {
        QTest::addColumn<int>("committer");
        QTest::addColumn<bool>("inPlace");
        // Three positions and two ways to commit make six rows. The position matters because Qt
        // calls slots in connection order: when subscriber 0 commits, the other two have not yet
        // received the first document, and when subscriber 2 does, they both have.
        for (int who = 0; who < 3; ++who) {
            QTest::addRow("subscriber %d replaces", who) << who << false;
            QTest::addRow("subscriber %d edits in place", who) << who << true;
        }
    }

    void commitFromInsideSubscriber()
    {
        QFETCH(int, committer);
        QFETCH(bool, inPlace);
        ReadoutAppConfigDispatcher d;
        Subscriber subscribers[3];
        for (Subscriber &s : subscribers)
            connect(&d, &BaseConfigDispatcher::configChanged, &s, &Subscriber::setConfig);

        BaseDeviceAppConfig second = documentWith(2);
        second.auxValue = 7;
        // The second broadcast runs the hook again; without this flag it would commit once more
        // from inside that one.
        bool done = false;
        subscribers[committer].hook = [&](const ConfigKey &, const BaseDeviceAppConfig &) {
            if (done)
                return;
            done = true;
            if (inPlace) {
                // The edit goes straight into the cache while the first document is still being
                // handed out, and incrementConfigKey turns it into a commit. Subscribers later in
                // the order must nevertheless get the unedited first document.
                d.getAppConfigCache().auxValue = 7;
                d.incrementConfigKey(false);
            } else {
                d.setConfig(second);
            }
        };

        const BaseDeviceAppConfig first = documentWith(2);
        // No event loop runs between this call and the checks, so both broadcasts, the one for the
        // first document and the one for the nested commit, must be finished when it returns.
        d.setConfig(first);

        QCOMPARE(d.getConfigKey(), ConfigKey(1));
        QVERIFY(!d.isBroadcasting());
        for (const Subscriber &s : subscribers) {
            QCOMPARE(s.received.size(), 2);
            QCOMPARE(s.received.at(0).first, ConfigKey(0));
            // The first broadcast carries the first document to everybody, even after the edit.
            QVERIFY(s.received.at(0).second == first);
            // Key 0 before key 1 for every subscriber: the nested commit waits for the running
            // broadcast to end instead of overtaking it.
            QCOMPARE(s.received.at(1).first, ConfigKey(1));
            QVERIFY(s.received.at(1).second == second);
        }
    }

    void commitsDuringBroadcastCoalesce()
    {
        ReadoutAppConfigDispatcher d;
        Subscriber s;
        connect(&d, &BaseConfigDispatcher::configChanged, &s, &Subscriber::setConfig);
        int round = 0;
        s.hook = [&](const ConfigKey &, const BaseDeviceAppConfig &) {
            // Only the first call commits; the broadcast that follows from it passes through here
            // without starting another.
            if (round++ > 0)
                return;
            // Three commits during a single broadcast, with values 1, 2 and 3. The subscriber gets
            // two configurations in total, the original and the one with 3, since the values in
            // between are replaced before they can be sent.
            for (quint32 v = 1; v <= 3; ++v) {
                d.getAppConfigCache().auxValue = v;
                d.incrementConfigKey(false);
            }
        };
        d.setConfig(documentWith(1));
        QCOMPARE(s.received.size(), 2);
        QCOMPARE(s.received.last().second.auxValue, quint32(3));
        // The merged broadcast must carry the dispatcher's current key, so that a subscriber can
        // tell that it is up to date.
        QCOMPARE(s.received.last().first, d.getConfigKey());
    }

    void sharedBlockSetters_data()
    {
        // Each row holds a setter call, a check that a board entry carries the new block, and the
        // signal expected for it. The lambdas capture by value because the local blocks are gone
        // when the row runs.
        QTest::addColumn<DispatcherStep>("apply");
        QTest::addColumn<DocumentCheck>("carries");
        QTest::addColumn<QByteArray>("signal");

        TrigCtrlStatConfig trig;
        // Each row's block is given a value that differs from the default, or the setter would
        // find nothing to change. Here 0x5 sets bits 0 and 2.
        trig.chTrigEnMask = 0x5;
        QTest::newRow("trigger") << DispatcherStep([=](BaseConfigDispatcher &d) { d.setTrigCtrlStatConfig(trig); })
                                 << DocumentCheck([=](const ModularDeviceConfig &c) { return c.trigCtrlStatConfig == trig; })
                                 << QByteArray(SIGNAL(trigCtrlStatConfigChanged(TrigCtrlStatConfig)));
        FirFilterConfig fir;
        fir.coefficients = {1, -2, 3};
        QTest::newRow("fir") << DispatcherStep([=](BaseConfigDispatcher &d) { d.setFirFilterConfig(fir); })
                             << DocumentCheck([=](const ModularDeviceConfig &c) { return c.firFilterConfig == fir; })
                             << QByteArray(SIGNAL(firFilterConfigChanged(FirFilterConfig)));
        WaveBlcConfig blc;
        blc.auxWord = 3;
        QTest::newRow("baseline") << DispatcherStep([=](BaseConfigDispatcher &d) { d.setWaveBlcConfig(blc); })
                                  << DocumentCheck([=](const ModularDeviceConfig &c) { return c.waveBlcConfig == blc; })
                                  << QByteArray(SIGNAL(waveBlcConfigChanged(WaveBlcConfig)));
        TtlIoConfig ttl;
        ttl.regs = {reg_ttl_io_t{3}, reg_ttl_io_t{4}};
        QTest::newRow("ttl") << DispatcherStep([=](BaseConfigDispatcher &d) { d.setTtlCfg(ttl); })
                             << DocumentCheck([=](const ModularDeviceConfig &c) { return c.ttlIoConfig == ttl; })
                             << QByteArray(SIGNAL(ttlCfgChanged(TtlIoConfig)));
        Ad5622Config pre;
        pre.version = 2;
        QTest::newRow("preamplifier")
            << DispatcherStep([=](BaseConfigDispatcher &d) { d.setPreamplifierConfig(pre); })
            << DocumentCheck([=](const ModularDeviceConfig &c) { return c.preamplifierConfig == pre; })
            << QByteArray(SIGNAL(preamplifierConfigChanged(Ad5622Config)));
        AdcLemoMuxCtrlConfig mux;
        mux.output = 3;
        QTest::newRow("lemo mux") << DispatcherStep([=](BaseConfigDispatcher &d) { d.setAdcLemoMuxConfig(mux); })
                                  << DocumentCheck([=](const ModularDeviceConfig &c) { return c.adcLemoMuxConfig == mux; })
                                  << QByteArray(SIGNAL(adcLemoMuxConfigChanged(AdcLemoMuxCtrlConfig)));
        RunLogicConfig run;
        run.timeLimitEn = 1;
        run.timeLimit = 60;
        QTest::newRow("run logic") << DispatcherStep([=](BaseConfigDispatcher &d) { d.setRunLogicConfig(run); })
                                   << DocumentCheck([=](const ModularDeviceConfig &c) { return c.runLogicConfig == run; })
                                   << QByteArray(SIGNAL(runLogicConfigChanged(RunLogicConfig)));
    }

    void sharedBlockSetters()
    {
        QFETCH(DispatcherStep, apply);
        QFETCH(DocumentCheck, carries);
        QFETCH(QByteArray, signal);

        ReadoutAppConfigDispatcher d;
        d.setConfig(documentWith(3));
        QSignalSpy config(&d, &BaseConfigDispatcher::configChanged);
        // The signal is chosen at run time by its signature text, so a mistyped name shows only as
        // an invalid spy, which the next check catches.
        QSignalSpy block(&d, signal.constData());
        QVERIFY(block.isValid());

        apply(d);
        QCOMPARE(config.count(), 1);
        QCOMPARE(block.count(), 1);
        const BaseDeviceAppConfig &cache = d.getAppConfigCache();
        // One setter call must reach the common block and all three boards, and do so in a single
        // commit.
        QVERIFY(carries(cache.commonConfig));
        for (const ModularDeviceConfig &entry : cache.deviceConfigs)
            QVERIFY(carries(entry));

        // The same block again: the common one and every board already carry it, so nothing is
        // sent.
        apply(d);
        QCOMPARE(config.count(), 1);

        // A board that drifted from the common block is brought back, though the common one is equal.
        BaseDeviceAppConfig drifted = cache;
        drifted.findDevice(board(1)) = ModularDeviceConfig();
        // The assignment above reset the whole entry, its index included, so the index is put back
        // to match the map key.
        drifted.findDevice(board(1)).index = board(1);
        d.setConfig(drifted);
        QVERIFY(!carries(d.getAppConfigCache().deviceConfigs.value(board(1))));
        // Counted after the drifted document was committed, so that the difference shows the
        // setter's commit alone.
        const int before = config.count();
        apply(d);
        QCOMPARE(config.count(), before + 1);
        QVERIFY(carries(d.getAppConfigCache().deviceConfigs.value(board(1))));
    }

    void allowRemoteControl()
    {
        ReadoutAppConfigDispatcher d;
        QSignalSpy config(&d, &BaseConfigDispatcher::configChanged);
        // Remote control is allowed by default, so setting it to true changes nothing and sends
        // nothing.
        d.setAllowRemoteControl(true);
        QCOMPARE(config.count(), 0);
        d.setAllowRemoteControl(false);
        QCOMPARE(config.count(), 1);
        QVERIFY(!d.getAppConfigCache().allowRemoteControl);
    }

    void deviceListAddsMissingBoards()
    {
        ReadoutAppConfigDispatcher d;
        // The known board starts disabled and the common block is marked with 5, so that both the
        // switch to enabled and the copy into new boards can be seen.
        BaseDeviceAppConfig doc = documentWith(1, false);
        doc.commonConfig.auxValue = 5;
        d.setConfig(doc);
        QSignalSpy config(&d, &BaseConfigDispatcher::configChanged);
        QSignalSpy list(&d, &BaseConfigDispatcher::deviceListChanged);

        // The map holds four cases: a known board to enable, a new enabled one, a new disabled
        // one, and a default index that must not become a board. This leaves boards 0, 5 and 6.
        DeviceIndexEnabledMap map;
        map.insert(board(0), DeviceIndexEnabled(board(0), true));
        map.insert(board(5), DeviceIndexEnabled(board(5), true));
        map.insert(board(6), DeviceIndexEnabled(board(6), false));
        map.insert(DeviceIndex(), DeviceIndexEnabled(DeviceIndex(), true));
        d.setDeviceList(map);

        QCOMPARE(config.count(), 1);
        const BaseDeviceAppConfig &cache = d.getAppConfigCache();
        QCOMPARE(cache.deviceConfigs.size(), 3);
        QVERIFY(!cache.deviceConfigs.contains(DeviceIndex()));
        QVERIFY(cache.deviceConfigs.value(board(0)).enabled);
        QCOMPARE(cache.deviceConfigs.value(board(5)).index, board(5));
        QVERIFY(cache.deviceConfigs.value(board(5)).enabled);
        QCOMPARE(cache.deviceConfigs.value(board(5)).auxValue, quint32(5)); // a copy of the common one
        QVERIFY(!cache.deviceConfigs.value(board(6)).enabled);
        QCOMPARE(list.count(), 1);

        // All boards are known and their enabled flags match now, so the same map makes no second
        // commit.
        d.setDeviceList(map);
        QCOMPARE(config.count(), 1);
    }

    void deviceListDoesNotPingPong()
    {
        ReadoutAppConfigDispatcher d;
        FakeDeviceDispatcher devices;
        // The two sides are connected in both directions, so each one has to stop at an unchanged
        // list or they would call each other without end.
        connect(&d, &BaseConfigDispatcher::deviceListChanged, &devices, &FakeDeviceDispatcher::setDeviceList);
        connect(&devices, &FakeDeviceDispatcher::deviceListChanged, &d, &BaseConfigDispatcher::setDeviceList);
        QSignalSpy config(&d, &BaseConfigDispatcher::configChanged);

        DeviceIndexEnabledMap heard;
        heard.insert(board(1), DeviceIndexEnabled(board(1), false));
        // The fake stores the list and emits it, the dispatcher adds the disabled board 1 and
        // commits, and the list it sends back equals the stored one. That makes one commit and one
        // emit.
        devices.setDeviceList(heard);
        QCOMPARE(config.count(), 1);
        QCOMPARE(devices.emitted, 1);
        QCOMPARE(devices.list, d.getDeviceIndexEnabledMap());

        // Now the change starts at the dispatcher: boards 0 and 1 are enabled, the fake takes the
        // new list and emits it back, and the dispatcher finds nothing to change. Each count rises
        // by one.
        d.setConfig(documentWith(2));
        QCOMPARE(config.count(), 2);
        QCOMPARE(devices.emitted, 2);
        QCOMPARE(devices.list.getEnabled().size(), 2);
    }

    void forwardDeviceConfigIsQueuedAndForOneBoard()
    {
        ReadoutAppConfigDispatcher d;
        d.setConfig(documentWith(2));
        FakeBoard first(board(0));
        FakeBoard second(board(1));
        // A board the document has no entry for; its request must end without any signal.
        FakeBoard absent(board(9));
        for (FakeBoard *b : {&first, &second, &absent})
            connect(&d, &BaseConfigDispatcher::deviceConfigChanged, b, &FakeBoard::setDeviceConfig);
        QSignalSpy devices(&d, &BaseConfigDispatcher::deviceConfigChanged);

        d.forwardDeviceConfig(&first);
        d.forwardDeviceConfig(&absent);
        QCOMPARE(devices.count(), 0); // never inside the call

        // The entry that counts is the one held when the hand-over runs.
        d.getAppConfigCache().findDevice(board(0)).auxValue = 99;
        QTRY_COMPARE(devices.count(), 1);
        // Runs whatever is still queued, so that a late signal for the absent board would raise
        // the count above one.
        QCoreApplication::processEvents();
        QCOMPARE(devices.count(), 1);
        QCOMPARE(devices.at(0).at(0).value<DeviceIndex>(), board(0));
        QCOMPARE(first.received.size(), 1);
        // The hand-over uses the current key and makes no new one, although the entry was edited
        // in the cache.
        QCOMPARE(first.received.at(0).first, d.getConfigKey());
        QCOMPARE(first.received.at(0).second.auxValue, quint32(99));
        // The signal reaches all three connected boards, but the other two drop it because it
        // carries board 0's index.
        QCOMPARE(second.received.size(), 0);
        QCOMPARE(absent.received.size(), 0);
    }

    void sendCacheKeepsKey()
    {
        ReadoutAppConfigDispatcher d;
        d.setConfig(documentWith(2));
        QSignalSpy config(&d, &BaseConfigDispatcher::configChanged);
        QSignalSpy devices(&d, &BaseConfigDispatcher::deviceConfigChanged);
        QSignalSpy list(&d, &BaseConfigDispatcher::deviceListChanged);
        // Sends everything again without comparing: the whole document, two board entries and the
        // list, all under the unchanged key 0.
        d.sendCache();
        QCOMPARE(d.getConfigKey(), ConfigKey(0));
        QCOMPARE(config.count(), 1);
        QCOMPARE(config.at(0).at(0).value<ConfigKey>(), ConfigKey(0));
        QCOMPARE(devices.count(), 2);
        QCOMPARE(list.count(), 1);
    }

    void deliveredConfigurationAlwaysCommits()
    {
        CountingDispatcher d;
        QSignalSpy config(&d, &BaseConfigDispatcher::configChanged);
        // The default document equals the cache, and setConfig alone would send nothing. A
        // delivered configuration must be committed all the same, which moves the key from -1 to
        // 0.
        d.commitDelivered(BaseDeviceAppConfig());
        QCOMPARE(config.count(), 1);
        QCOMPARE(d.getConfigKey(), ConfigKey(0));
        QCOMPARE(d.overrideCalls, 1); // the delivery goes through the program's setConfig

        // This document does differ, so setConfig commits it by itself and the delivery must not
        // add a second commit.
        d.commitDelivered(documentWith(1));
        QCOMPARE(config.count(), 2); // one commit, not two
        QCOMPARE(d.getConfigKey(), ConfigKey(1));
    }

    void comparingSubscriberSeesEveryChange_data()
    {
        QTest::addColumn<int>("leaf");
        // One row for each leaf of a board entry, named by its path, so a failure points at the
        // field whose change was lost.
        const QVector<recordwalk::Leaf> leaves = recordwalk::leaves(ModularDeviceConfig());
        for (int i = 0; i < leaves.size(); ++i)
            QTest::newRow(qPrintable(leaves.at(i).path)) << i;
    }

    void comparingSubscriberSeesEveryChange()
    {
        QFETCH(int, leaf);
        ReadoutAppConfigDispatcher d;
        Holding subscribers[2];
        for (Holding &s : subscribers)
            holdChanges(d, s);
        d.setConfig(calibratedDocument());

        // Built anew, so it shares no data with the committed document; any sharing afterwards is
        // the dispatcher's doing.
        BaseDeviceAppConfig changed = calibratedDocument();
        // Exactly one leaf of board 1 differs, which leaves nearly all of the document open to
        // being shared with the previous one.
        recordwalk::perturbLeaf(changed.deviceConfigs[board(1)], leaf);
        d.setConfig(changed);
        const BaseDeviceAppConfig back = calibratedDocument();
        for (const Holding &s : subscribers) {
            QCOMPARE(s.taken, 2);
            // The JSON text is compared as well, so the check does not rest on the equality
            // operator alone.
            QCOMPARE(appConfigToJsonText(s.held), appConfigToJsonText(changed));
            QVERIFY(s.held == changed);
            // Confirms that the operator sees this leaf as different; otherwise the equality above
            // would prove nothing.
            QVERIFY(s.held != back);
        }
        // The way back is a change too: the original values must replace the perturbed one, making
        // three configurations taken.
        d.setConfig(back);
        for (const Holding &s : subscribers) {
            QCOMPARE(s.taken, 3);
            QVERIFY(s.held == back);
        }
    }

    void nanAndNegativeZeroReachTheSubscriber()
    {
        ReadoutAppConfigDispatcher d;
        Holding s;
        holdChanges(d, s);
        const auto withNan = [] {
            BaseDeviceAppConfig doc = calibratedDocument();
            doc.deviceConfigs[board(1)].calResult.baseline[2].rms = std::numeric_limits<double>::quiet_NaN();
            return doc;
        };
        d.setConfig(withNan());
        // A NaN is unequal to itself: the same document again is a change, and taken again.
        d.setConfig(withNan());
        QCOMPARE(d.getConfigKey(), ConfigKey(1));
        QCOMPARE(s.taken, 2);
        QVERIFY(std::isnan(s.held.deviceConfigs[board(1)].calResult.baseline.value(2).rms));

        // The NaN gone, a negative zero where the held document has +0: received as sent.
        BaseDeviceAppConfig doc = calibratedDocument();
        // Negative zero compares equal to positive zero, so this edit alone would not count as a
        // change. The document is committed because the NaN in channel 2 is gone, and the sign
        // must come along with it.
        doc.deviceConfigs[board(1)].calResult.thrOffsets[0] = -0.0;
        d.setConfig(doc);
        QCOMPARE(s.taken, 3);
        // Only signbit tells the two zeros apart. Had the dispatcher kept the old offsets because
        // they compare equal, the sign would be missing here.
        QVERIFY(std::signbit(s.held.deviceConfigs[board(1)].calResult.thrOffsets.value(0)));
        QCOMPARE(s.held.deviceConfigs[board(1)].calResult.baseline.value(2).rms, 0.0);
        // Board 0 was not edited and must keep its positive zero.
        QVERIFY(!std::signbit(s.held.deviceConfigs[board(0)].calResult.thrOffsets.value(0)));
    }

    void selectorIsRelayedOnce()
    {
        ReadoutAppConfigDispatcher d;
        QSignalSpy selector(&d, &BaseConfigDispatcher::switch_to_config);
        const ConfigIndexName a(ProgramIndex(QStringLiteral("lab"), QStringLiteral("one")), ConfigurationName(QStringLiteral("a")));
        d.configSelectorChanged(a);
        // The selector equals the one already held, so it is not sent a second time.
        d.configSelectorChanged(a);
        QCOMPARE(selector.count(), 1);
        QCOMPARE(selector.at(0).at(0).value<ConfigIndexName>(), a);
        QCOMPARE(*d.getConfigSelector(), a);
    }
};

// No window is needed, but the QCoreApplication made here is: the queued hand-over to a board is
// delivered by its event loop.
QTEST_GUILESS_MAIN(tst_BaseConfigDispatcher)
#include "tst_BaseConfigDispatcher.moc"
