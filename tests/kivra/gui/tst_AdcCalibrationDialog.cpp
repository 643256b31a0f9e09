// The baseline check: one tab per enabled board, mean and RMS per channel ("-" where a channel has
// no result), an RMS above 100.0 marked red on the cell and the tab, results written into the
// configuration and handed back, "Clear" for all boards, the buttons following the state machine.

#include "gui/AdcCalibrationDialog.h"
#include "gui/AdcCalibrationRows.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>

namespace {

const DeviceIndex a(0xBA, 0xA1);
const DeviceIndex b(0xBA, 0xB2);
const DeviceIndex c(0xBA, 0xC3);

BaseDeviceAppConfig boards(QVector<DeviceIndex> enabled)
{
    BaseDeviceAppConfig config;
    // The flag is written for all three boards, so one left out of the list is set to disabled
    // rather than kept at its default.
    for (const DeviceIndex &board : {a, b, c})
        config.findDevice(board).enabled = enabled.contains(board);
    return config;
}

// The mean is derived from the channel number, so a value in the wrong row shows: channel 0 gets
// 1000.25 and channel 2 gets 1002.25. Channels missing from the map count in nCh but have no
// baseline entry.
CalResult resultOf(const DeviceIndex &board, int channels, QMap<int, double> rms)
{
    CalResult result;
    result.index = board;
    result.nCh = quint32(channels);
    for (auto it = rms.cbegin(); it != rms.cend(); ++it) {
        BaselineStats stats;
        stats.mean = 1000.0 + it.key() + 0.25;
        stats.rms = it.value();
        result.baseline.insert(it.key(), stats);
    }
    return result;
}

// Needs at least one recorded signal, as last() on an empty spy is invalid; compare the count
// first.
BaseDeviceAppConfig lastSent(const QSignalSpy &spy)
{
    return spy.last().at(0).value<BaseDeviceAppConfig>();
}

} // namespace

// The cases that need a dialog make their own, so no widget state passes between them. Child
// widgets are found by object name, and findChild() returns null once a name in the dialog
// changes.
class tst_AdcCalibrationDialog : public QObject
{
    Q_OBJECT

private slots:
    void rows_data();
    void rows();
    void noBoards();
    void tabsFollowTheEnabledSet();
    void resultsGoIntoTheConfiguration();
    void tablesBuiltWhenTheirTabIsShown();
    void markedTab();
    void clearAll();
    void buttonsFollowTheState_data();
    void buttonsFollowTheState();
};

// The limit itself is not marked: 100.0 stays plain and 100.01 is red. The first row also fixes
// the rounding to two decimals, 3.456 to "3.46".
void tst_AdcCalibrationDialog::rows_data()
{
    QTest::addColumn<double>("rms");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("marked");
    QTest::newRow("low") << 3.456 << "3.46" << false;
    QTest::newRow("exactly the limit") << 100.0 << "100.00" << false;
    QTest::newRow("just above") << 100.01 << "100.01" << true;
}

void tst_AdcCalibrationDialog::rows()
{
    QFETCH(double, rms);
    QFETCH(QString, text);
    QFETCH(bool, marked);
    // Two results for three channels: the row count must come from nCh, not from the number of
    // baseline entries.
    const QVector<AdcCalibrationRow> rows = adcCalibrationRows(resultOf(a, 3, {{0, rms}, {2, 1.0}}));
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(0).mean, QStringLiteral("1000.25"));
    QCOMPARE(rows.at(0).rms, text);
    QCOMPARE(rows.at(0).marked, marked);
    QCOMPARE(rows.at(1).mean, QStringLiteral("-")); // no result for channel 1
    QCOMPARE(rows.at(1).rms, QStringLiteral("-"));
    QVERIFY(!rows.at(1).marked);
}

void tst_AdcCalibrationDialog::noBoards()
{
    AdcCalibrationDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Baseline RMS check"));
    auto *label = dialog.findChild<QLabel *>(QStringLiteral("labelNoDevices"));
    auto *tabs = dialog.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    dialog.setConfig(1, boards({a}));
    // The dialog is not shown here, so isVisible() would be false for both widgets; isHidden()
    // tells which one was hidden explicitly.
    QVERIFY(!tabs->isHidden());
    QVERIFY(label->isHidden());
    // All three boards are set to disabled, so the notice has to follow the enabled set.
    dialog.setConfig(2, boards({}));
    QVERIFY(tabs->isHidden());
    QVERIFY(!label->isHidden());
    QCOMPARE(label->text(), QStringLiteral("There is no device to calibrate."));
}

void tst_AdcCalibrationDialog::tabsFollowTheEnabledSet()
{
    AdcCalibrationDialog dialog;
    auto *tabs = dialog.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    BaseDeviceAppConfig config = boards({b});
    // The result is stored while the board is still disabled and has no tab; it must appear once
    // the tab is made.
    config.deviceConfigs[a].calResult = resultOf(a, 4, {{0, 2.0}});
    dialog.setConfig(1, config);
    QCOMPARE(tabs->count(), 1);
    QCOMPARE(tabs->tabText(0), b.getSerialStr());
    config.deviceConfigs[a].enabled = true;
    config.deviceConfigs[c].enabled = true;
    dialog.setConfig(2, config);
    // The new tabs come first, before the tab that stays.
    QCOMPARE(tabs->count(), 3);
    QCOMPARE(dialog.getTabIndex(a), 0);
    QCOMPARE(dialog.getTabIndex(c), 1);
    QCOMPARE(dialog.getTabIndex(b), 2);
    // A board without a tab gives -1, the same answer as for a disabled one further down.
    QCOMPARE(dialog.getTabIndex(DeviceIndex(0xBA, 0x99)), -1);
    QTableWidget *table = dialog.tableOf(a);
    QCOMPARE(table->rowCount(), 4); // filled from the stored result
    QCOMPARE(table->horizontalHeaderItem(0)->text(), QStringLiteral("Mean"));
    QCOMPARE(table->horizontalHeaderItem(1)->text(), QStringLiteral("RMS"));
    // Row headers count from 1 while channels count from 0, so row 3 reads "4".
    QCOMPARE(table->verticalHeaderItem(3)->text(), QStringLiteral("4"));
    QCOMPARE(table->item(0, 1)->text(), QStringLiteral("2.00"));
    QCOMPARE(table->item(1, 0)->text(), QStringLiteral("-"));

    config.deviceConfigs[a].enabled = false; // disabled: its tab goes
    dialog.setConfig(3, config);
    QCOMPARE(dialog.getTabIndex(a), -1);
    config.deviceConfigs[a].enabled = true; // back: a fresh tab from the stored result
    dialog.setConfig(4, config);
    QCOMPARE(dialog.tableOf(a)->rowCount(), 4);
}

void tst_AdcCalibrationDialog::resultsGoIntoTheConfiguration()
{
    AdcCalibrationDialog dialog;
    dialog.setConfig(1, boards({a, b}));
    // Attached after the first setConfig(), so only what the results cause is counted.
    QSignalSpy sent(&dialog, &AdcCalibrationDialog::configChanged);
    const CalResult result = resultOf(b, 2, {{0, 5.0}, {1, 6.0}});
    dialog.setCalResult(result);
    QCOMPARE(sent.count(), 1);
    QCOMPARE(lastSent(sent).deviceConfigs.value(b).calResult, result);
    QCOMPARE(dialog.tableOf(b)->rowCount(), 2);
    dialog.setCalResult(result); // identical: nothing
    QCOMPARE(sent.count(), 1);
    dialog.setCalResult(resultOf(DeviceIndex(0xBA, 0x99), 2, {})); // not configured: ignored
    QCOMPARE(sent.count(), 1);
    // The same configuration coming back changes nothing.
    dialog.setConfig(2, lastSent(sent));
    // Answering its own configuration here could set up an endless exchange between the dialog and
    // whoever hands the configuration back.
    QCOMPARE(sent.count(), 1);
    QCOMPARE(dialog.tableOf(b)->item(1, 1)->text(), QStringLiteral("6.00"));
}

void tst_AdcCalibrationDialog::tablesBuiltWhenTheirTabIsShown()
{
    // 64 boards' tables held the start-up: only the current tab's is built, the others when shown
    // (or asked for), from the results they hold by then; a marked tab is red without its table.
    AdcCalibrationDialog dialog;
    BaseDeviceAppConfig config = boards({a, b, c});
    config.deviceConfigs[c].calResult = resultOf(c, 2, {{0, 1.0}, {1, 150.0}});
    dialog.setConfig(1, config);
    auto *tabs = dialog.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    QCOMPARE(tabs->count(), 3);
    // This counts the tables that exist. tableOf() builds a missing one, so it must not be called
    // before these counts.
    QCOMPARE(dialog.findChildren<QTableWidget *>().size(), 1);
    // Tab 2 belongs to board c, whose channel 1 holds 150.0; the colour comes from the stored
    // result alone.
    QCOMPARE(tabs->tabBar()->tabTextColor(2), QColor(Qt::red));
    // A result for a tab not yet shown is only kept; its table is built from it later.
    dialog.setCalResult(resultOf(b, 3, {{0, 5.0}}));
    QCOMPARE(dialog.findChildren<QTableWidget *>().size(), 1);

    tabs->setCurrentIndex(1);
    QCOMPARE(dialog.findChildren<QTableWidget *>().size(), 2);
    // Taken from the page before tableOf() is called, since tableOf() would build the table itself
    // and hide a failure to do so on the tab change.
    QTableWidget *table = tabs->widget(1)->findChild<QTableWidget *>();
    QVERIFY(table);
    QCOMPARE(table, dialog.tableOf(b));
    QCOMPARE(table->rowCount(), 3);
    QCOMPARE(table->item(0, 1)->text(), QStringLiteral("5.00"));
    // Asking for the table builds it without selecting the tab, which brings the count to 3.
    QCOMPARE(dialog.tableOf(c)->item(1, 1)->foreground().color(), QColor(Qt::red));
    QCOMPARE(dialog.findChildren<QTableWidget *>().size(), 3);
}

void tst_AdcCalibrationDialog::markedTab()
{
    AdcCalibrationDialog dialog;
    dialog.setConfig(1, boards({a}));
    auto *tabs = dialog.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    // One channel on the limit and one just above it: only the second cell turns red, and that one
    // cell is enough to mark the tab.
    dialog.setCalResult(resultOf(a, 2, {{0, 100.0}, {1, 100.01}}));
    QTableWidget *table = dialog.tableOf(a);
    // An invalid value means that no colour was set at all; foreground() would return a default
    // brush and could not tell the difference.
    QVERIFY(!table->item(0, 1)->data(Qt::ForegroundRole).isValid());
    QCOMPARE(table->item(1, 1)->foreground().color(), QColor(Qt::red));
    QCOMPARE(tabs->tabBar()->tabTextColor(0), QColor(Qt::red));
    dialog.setCalResult(resultOf(a, 2, {{0, 1.0}, {1, 2.0}}));
    // The table pointer from before the second result is used again, so the dialog has to refresh
    // the table in place, not replace it, and take the old mark away.
    QVERIFY(!table->item(1, 1)->data(Qt::ForegroundRole).isValid());
    QVERIFY(tabs->tabBar()->tabTextColor(0) != QColor(Qt::red));
}

void tst_AdcCalibrationDialog::clearAll()
{
    AdcCalibrationDialog dialog;
    BaseDeviceAppConfig config = boards({a, b, c});
    for (const DeviceIndex &board : {a, b, c})
        config.deviceConfigs[board].calResult = resultOf(board, 3, {{0, 1.0}});
    dialog.setConfig(1, config);
    QSignalSpy sent(&dialog, &AdcCalibrationDialog::configChanged);
    dialog.findChild<QPushButton *>(QStringLiteral("pushButtonClear"))->click();
    // One signal covers all three boards; sending one per board would hand out configurations that
    // are only partly cleared.
    QCOMPARE(sent.count(), 1);
    for (const DeviceIndex &board : {a, b, c})
        QCOMPARE(lastSent(sent).deviceConfigs.value(board).calResult, CalResult());
    // The tables change only when the configuration comes back.
    QCOMPARE(dialog.tableOf(a)->rowCount(), 3);
    // Handing back the sent configuration closes the loop: the default result has no channels, so
    // each table drops from 3 rows to 0.
    dialog.setConfig(2, lastSent(sent));
    for (const DeviceIndex &board : {a, b, c})
        QCOMPARE(dialog.tableOf(board)->rowCount(), 0);
}

// Error is the row that separates the two buttons: old results may be cleared there, but no
// calibration may start. Ready allows both, and the other states listed allow neither.
void tst_AdcCalibrationDialog::buttonsFollowTheState_data()
{
    QTest::addColumn<FsmState>("state");
    QTest::addColumn<bool>("start");
    QTest::addColumn<bool>("clear");
    QTest::newRow("Ready") << FsmState::Ready << true << true;
    QTest::newRow("Error") << FsmState::Error << false << true;
    QTest::newRow("Running") << FsmState::Running << false << false;
    QTest::newRow("Calibrating") << FsmState::Calibrating << false << false;
    QTest::newRow("NotReady") << FsmState::NotReady << false << false;
}

void tst_AdcCalibrationDialog::buttonsFollowTheState()
{
    QFETCH(FsmState, state);
    QFETCH(bool, start);
    QFETCH(bool, clear);
    AdcCalibrationDialog dialog;
    auto *startButton = dialog.findChild<QPushButton *>(QStringLiteral("pushButtonStartStop"));
    auto *clearButton = dialog.findChild<QPushButton *>(QStringLiteral("pushButtonClear"));
    QVERIFY(startButton->isEnabled()); // both enabled before the first state change
    QVERIFY(clearButton->isEnabled());
    dialog.onFsmStateChange(state);
    QCOMPARE(startButton->isEnabled(), start);
    QCOMPARE(clearButton->isEnabled(), clear);
    QSignalSpy calibrate(&dialog, &AdcCalibrationDialog::performCalibrate);
    // click() does nothing on a disabled button, so the expected count is 0 wherever starting is
    // barred.
    startButton->click();
    QCOMPARE(calibrate.count(), start ? 1 : 0);
}

QTEST_MAIN(tst_AdcCalibrationDialog)
#include "tst_AdcCalibrationDialog.moc"
