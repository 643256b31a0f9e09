/*
 * Checks how the dispatcher keeps calibration results and announces them. A result that differs
 * from the cached one is committed, which raises the configuration key by one and sends the
 * configuration, then the whole calibration record, then one signal per board in board order; an
 * equal result or record sends nothing. One test uses the process-wide instance, the others a
 * local dispatcher with spies attached to it. The meta-types are registered first, because the
 * spies need them to record the signals' arguments.
 */
#include "OvikSignalRouter.h"
#include "config/OvikConfigDispatcher.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Two calls with the same arguments give equal results, and another mean changes both the baseline
// and the offset: 250.0 gives an offset of 2.5. Only channel 0 is filled, although nCh says 16.
CalResult result(const DeviceIndex &index, double mean)
{
    CalResult r;
    r.index = index;
    r.nCh = 16;
    BaselineStats s;
    s.mean = mean;
    r.baseline.insert(0, s);
    r.thrOffsets.insert(0, mean / 100);
    return r;
}

// The boards are declared in their sort order. BoardA comes first although its second number, 5,
// is the largest, so the first number decides.
const DeviceIndex BoardA(0xD0, 5);
const DeviceIndex BoardB(0xD3, 1);
const DeviceIndex BoardC(0xE2, 2);

} // namespace

class tst_OvikConfigDispatcher : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void singleInstance();
    void newResultCommits();
    void equalResultIsIgnored();
    void resultsSentInBoardOrderAfterRecord();
    void everyCommitSendsTheRecord();
    void setCalConfig();
    void emptyRecordClearsCache();
};

void tst_OvikConfigDispatcher::initTestCase()
{
    qRegisterMetaType<CalConfig>();
    qRegisterMetaType<CalResult>();
    // The explicit string registers the type under the name that signal signatures spell.
    qRegisterMetaType<ConfigKey>("ConfigKey");
}

void tst_OvikConfigDispatcher::singleInstance()
{
    OvikConfigDispatcher *dispatcher = OvikConfigDispatcher::instance();
    QVERIFY(dispatcher);
    QVERIFY(!dispatcher->parent());
    QVERIFY(dispatcher->getCalConfig().results.isEmpty());
    // The router wires the process's one dispatcher, and what one caller commits every other holds.
    QCOMPARE(OvikSignalRouter::instance()->configDispatcher, static_cast<BaseConfigDispatcher *>(dispatcher));
    // The edit is made on a copy, so nothing changes until setConfig(). Adding 17 makes the copy
    // differ from the cache whatever value it held.
    BaseDeviceAppConfig config = dispatcher->getAppConfigCache();
    config.auxValue = config.auxValue + 17;
    dispatcher->setConfig(config);
    QCOMPARE(OvikConfigDispatcher::instance()->getAppConfigCache().auxValue, config.auxValue);
    QCOMPARE(OvikSignalRouter::instance()->configDispatcher->getAppConfigCache().auxValue, config.auxValue);
}

void tst_OvikConfigDispatcher::newResultCommits()
{
    OvikConfigDispatcher dispatcher;
    QSignalSpy records(&dispatcher, &OvikConfigDispatcher::calConfigChanged);
    QSignalSpy results(&dispatcher, &OvikConfigDispatcher::calResultChanged);
    QSignalSpy configs(&dispatcher, &BaseConfigDispatcher::configChanged);
    const ConfigKey before = dispatcher.getConfigKey();

    // A result for a board without a cached entry always differs from the empty default.
    dispatcher.setCalResult(result(BoardA, 250.0));
    QCOMPARE(dispatcher.getConfigKey(), before + 1);
    QCOMPARE(configs.count(), 1);
    QCOMPARE(records.count(), 1);
    // The signal carries the key that is current after the commit, not the one before it.
    QCOMPARE(records.at(0).at(0).value<ConfigKey>(), dispatcher.getConfigKey());
    QCOMPARE(records.at(0).at(1).value<CalConfig>().results.value(BoardA), result(BoardA, 250.0));
    QCOMPARE(results.count(), 1);
    QCOMPARE(results.at(0).at(1).value<CalResult>(), result(BoardA, 250.0));

    // A changed result for the same board replaces it.
    dispatcher.setCalResult(result(BoardA, 251.0));
    QCOMPARE(dispatcher.getConfigKey(), before + 2);
    // The record is keyed by board, so the second result takes the place of the first and the size
    // stays 1.
    QCOMPARE(dispatcher.getCalConfig().results.size(), 1);
    QCOMPARE(dispatcher.getCalConfig().results.value(BoardA), result(BoardA, 251.0));
}

void tst_OvikConfigDispatcher::equalResultIsIgnored()
{
    OvikConfigDispatcher dispatcher;
    dispatcher.setCalResult(result(BoardA, 250.0));
    // The key is read and the spies are attached after the first result, so that only the repeated
    // one is measured.
    const ConfigKey key = dispatcher.getConfigKey();
    QSignalSpy records(&dispatcher, &OvikConfigDispatcher::calConfigChanged);
    QSignalSpy results(&dispatcher, &OvikConfigDispatcher::calResultChanged);

    dispatcher.setCalResult(result(BoardA, 250.0));
    QCOMPARE(dispatcher.getConfigKey(), key);
    QCOMPARE(records.count(), 0);
    QCOMPARE(results.count(), 0);
}

void tst_OvikConfigDispatcher::resultsSentInBoardOrderAfterRecord()
{
    OvikConfigDispatcher dispatcher;
    QStringList order;
    connect(&dispatcher, &OvikConfigDispatcher::calConfigChanged, this, [&] { order << QStringLiteral("record"); });
    connect(&dispatcher, &OvikConfigDispatcher::calResultChanged, this,
            [&](const ConfigKey &, const CalResult &r) { order << r.index.toString(); });
    connect(&dispatcher, &BaseConfigDispatcher::configChanged, this, [&] { order << QStringLiteral("config"); });

    // The boards arrive as C, A, B, so a dispatcher that sent them in order of arrival would fail
    // the comparison with A, B, C.
    dispatcher.setCalResult(result(BoardC, 1.0));
    dispatcher.setCalResult(result(BoardA, 2.0));
    // Drops what the first two commits logged; the list then describes the third commit alone.
    order.clear();
    dispatcher.setCalResult(result(BoardB, 3.0));
    // Committing the result of one board sends the results of the other cached boards again.
    QCOMPARE(order, (QStringList{QStringLiteral("config"), QStringLiteral("record"), BoardA.toString(),
                                 BoardB.toString(), BoardC.toString()}));
}

void tst_OvikConfigDispatcher::everyCommitSendsTheRecord()
{
    OvikConfigDispatcher dispatcher;
    dispatcher.setCalResult(result(BoardA, 2.0));
    QSignalSpy results(&dispatcher, &OvikConfigDispatcher::calResultChanged);
    BaseDeviceAppConfig config = dispatcher.getAppConfigCache();
    // The flag has nothing to do with calibration, yet the commit must send the cached result
    // again, under the new key.
    config.allowRemoteControl = !config.allowRemoteControl;
    dispatcher.setConfig(config);
    QCOMPARE(results.count(), 1);
    QCOMPARE(results.at(0).at(0).value<ConfigKey>(), dispatcher.getConfigKey());
}

void tst_OvikConfigDispatcher::setCalConfig()
{
    OvikConfigDispatcher dispatcher;
    CalConfig record;
    // Inserted B before A, while the first result sent must be that of A.
    record.results.insert(BoardB, result(BoardB, 7.0));
    record.results.insert(BoardA, result(BoardA, 8.0));
    QSignalSpy records(&dispatcher, &OvikConfigDispatcher::calConfigChanged);
    QSignalSpy results(&dispatcher, &OvikConfigDispatcher::calResultChanged);

    dispatcher.setCalConfig(record);
    QCOMPARE(dispatcher.getCalConfig(), record);
    QCOMPARE(records.count(), 1);
    QCOMPARE(results.count(), 2);
    QCOMPARE(results.at(0).at(1).value<CalResult>().index, BoardA);

    const ConfigKey key = dispatcher.getConfigKey();
    // A separate object with equal contents: the dispatcher has to compare values, so the key and
    // the signal count stay as they are.
    dispatcher.setCalConfig(CalConfig(record));
    QCOMPARE(dispatcher.getConfigKey(), key);
    QCOMPARE(records.count(), 1);
}

void tst_OvikConfigDispatcher::emptyRecordClearsCache()
{
    OvikConfigDispatcher dispatcher;
    dispatcher.setCalResult(result(BoardA, 2.0));
    QSignalSpy records(&dispatcher, &OvikConfigDispatcher::calConfigChanged);
    QSignalSpy results(&dispatcher, &OvikConfigDispatcher::calResultChanged);

    dispatcher.setCalConfig(CalConfig());
    QVERIFY(dispatcher.getCalConfig().results.isEmpty());
    // The emptied record is still announced once, so that receivers can drop what they hold; with
    // no board left, no single result follows.
    QCOMPARE(records.count(), 1);
    QVERIFY(records.at(0).at(1).value<CalConfig>().results.isEmpty());
    QCOMPARE(results.count(), 0);
}

QTEST_MAIN(tst_OvikConfigDispatcher)
#include "tst_OvikConfigDispatcher.moc"
