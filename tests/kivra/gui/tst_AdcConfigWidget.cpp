// The configuration widget: every configuration answered with the shared settings copied into all
// boards, edits the same way, the latency and size limits from the boards' build parameters (a
// held value beyond them is shown marked, never sent clamped), the test-pattern controls only with edit-any-state,
// and when the run-logic and digital-shaper groups show.

#include "gui/AdcConfigRules.h"
#include "gui/AdcConfigWidget.h"

#include "WheelEvents.h"

#include <lib-common/Globals.h>
#include <qem-daq/gui/common/HeldValueSpinBox.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>

namespace {

const DeviceIndex a(0xBA, 0xA1);
const DeviceIndex b(0xBA, 0xB2);
const DeviceIndex c(0xBA, 0xC3);

// Window 100 and latency 50 are written to the common part only, so a board holds them only after
// the widget has copied them. Boards a and b are enabled, c just on request.
BaseDeviceAppConfig boards(bool enabledC = false)
{
    BaseDeviceAppConfig config;
    config.findDevice(a).enabled = true;
    config.findDevice(b).enabled = true;
    config.findDevice(c).enabled = enabledC;
    config.commonConfig.waveRecConfig.win = 100;
    config.commonConfig.ovikCoreConfig.latency = 50;
    return config;
}

// The channel count is the same in each case, so a limit that moves between cases comes from the
// latency or the window.
AdcBuildParams buildParams(int latency, int window)
{
    AdcBuildParams params;
    params.nCh = 64;
    params.maxLatency = latency;
    params.maxWindowSize = window;
    return params;
}

// Needs at least one recorded signal; the callers compare the count before they use it.
BaseDeviceAppConfig lastSent(const QSignalSpy &spy)
{
    return spy.last().at(0).value<BaseDeviceAppConfig>();
}

} // namespace

// Most cases feed a fresh widget through setConfig(), adcBuildParamsUpdated() or
// deviceStatusUpdated() and count configChanged, while limits() and the start of runLogicGroup()
// call the rule functions directly. The edit-any-state flag in Globals is the one thing the cases
// here share.
class tst_AdcConfigWidget : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after each data row, also when a failed check has left the test function
    // early, so the process-wide flag can't leak into the next case.
    void cleanup() { Globals::instance().editAnyState = false; }
    void answersEveryNewConfiguration();
    void editsReachEveryBoard_data();
    void editsReachEveryBoard();
    void limits_data();
    void limits();
    void limitsFollowBuildParameters();
    void heldValueBeyondTheLimitsIsShownNotClamped_data();
    void heldValueBeyondTheLimitsIsShownNotClamped();
    void patternControls_data();
    void patternControls();
    void runLogicGroup_data();
    void runLogicGroup();
    void digitalShaperGroup();
    void defaultConfigurationShownUnderTheRules();
    void typedNumberSentOnceStrayWheelNever_data();
    void typedNumberSentOnceStrayWheelNever();
};

// A first configuration equal to the default changes nothing: the default must be on show from
// the start, under the same rules (no build parameters: boxes disabled; no board: shaper hidden).
void tst_AdcConfigWidget::defaultConfigurationShownUnderTheRules()
{
    AdcConfigWidget widget;
    QSignalSpy sent(&widget, &AdcConfigWidget::configChanged);
    const BaseDeviceAppConfig committed;
    widget.setConfig(0, committed);
    QCOMPARE(sent.count(), 0);
    auto *size = widget.findChild<QSpinBox *>(QStringLiteral("spinBoxSize"));
    auto *latency = widget.findChild<QSpinBox *>(QStringLiteral("spinBoxLatency"));
    QCOMPARE(quint32(size->value()), committed.commonConfig.waveRecConfig.win);
    QCOMPARE(latency->value(), int(qint32(committed.commonConfig.ovikCoreConfig.latency)));
    QVERIFY(!size->isEnabled());
    QVERIFY(!latency->isEnabled());
    // isHidden() is used because the widget itself is not shown, which would make isVisible()
    // false in either case.
    QVERIFY(widget.findChild<QGroupBox *>(QStringLiteral("groupBoxFirFilter"))->isHidden());
    QVERIFY(widget.findChild<QGroupBox *>(QStringLiteral("groupBoxRunLogic"))->isHidden());
}

void tst_AdcConfigWidget::answersEveryNewConfiguration()
{
    AdcConfigWidget widget;
    QSignalSpy sent(&widget, &AdcConfigWidget::configChanged);
    BaseDeviceAppConfig config = boards();
    config.deviceConfigs[a].waveRecConfig.win = 8; // a board that lags behind the common setting
    widget.setConfig(1, config);
    QCOMPARE(sent.count(), 1);
    QCOMPARE(lastSent(sent).deviceConfigs.value(a).waveRecConfig.win, quint32(100));
    QCOMPARE(lastSent(sent).deviceConfigs.value(b).ovikCoreConfig.latency, quint32(50));
    // What it sent is what it holds: that one coming back is equal, nothing is sent.
    widget.setConfig(2, lastSent(sent));
    // Equality with the held copy is what ends the exchange; without it the widget and the sender
    // of configurations could answer each other for ever.
    QCOMPARE(sent.count(), 1);
    widget.setConfig(3, config); // the first one again differs from the held (unified) copy
    QCOMPARE(sent.count(), 2);
}

void tst_AdcConfigWidget::editsReachEveryBoard_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("value");
    // The latency row is negative on purpose. The field is unsigned, so -300 is stored as
    // 4294966996 and has to be read back through qint32.
    QTest::newRow("size") << "spinBoxSize" << 64;
    QTest::newRow("latency") << "spinBoxLatency" << -300;
    QTest::newRow("pattern") << "spinBoxPattern" << 0xABC;
}

void tst_AdcConfigWidget::editsReachEveryBoard()
{
    QFETCH(QString, control);
    QFETCH(int, value);
    // The pattern controls belong to this mode, so the flag is on before the widget is made;
    // cleanup() switches it off again.
    Globals::instance().editAnyState = true;
    AdcConfigWidget widget;
    // Without build parameters the maxima would stay at the held values. These limits leave room
    // for both edits: size 64 is under 1024, and latency -300 lies between -511 and 200.
    widget.adcBuildParamsUpdated(a, buildParams(200, 1024));
    widget.setConfig(1, boards(true));
    // Both spies start after setConfig(), so its answer is not among the counted signals.
    QSignalSpy sent(&widget, &AdcConfigWidget::configChanged);
    QSignalSpy markers(&widget, &AdcConfigWidget::updateSparseMarkers);
    widget.findChild<QCheckBox *>(QStringLiteral("checkBoxPattern"))->setChecked(true);
    widget.findChild<QSpinBox *>(control)->setValue(value);
    // One signal for the check box and one for the spin box; a third would mean that an edit is
    // sent twice.
    QCOMPARE(sent.count(), 2);
    BaseDeviceAppConfig edited = lastSent(sent);
    // The common part is checked with the boards, since an edit that missed it would be
    // overwritten when the next configuration copies the common values into each board.
    for (const ModularDeviceConfig *board : {&edited.commonConfig, &edited.deviceConfigs[a], &edited.deviceConfigs[b],
                                             &edited.deviceConfigs[c]}) {
        QVERIFY(board->adcPatternEn);
        if (control == QLatin1String("spinBoxSize"))
            QCOMPARE(board->waveRecConfig.win, quint32(value));
        else if (control == QLatin1String("spinBoxLatency"))
            QCOMPARE(qint32(board->ovikCoreConfig.latency), value);
        else
            QCOMPARE(board->adcPattern, quint16(value));
    }
    // Only a new window size moves the markers; the check box, the latency and the pattern leave
    // them alone.
    QCOMPARE(markers.count(), control == QLatin1String("spinBoxSize") ? 1 : 0);
}

void tst_AdcConfigWidget::limits_data()
{
    QTest::addColumn<QVector<int>>("latencies"); // per board a, b, c; 0: no build parameters
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("latencyMax");
    QTest::addColumn<int>("sizeMax");
    // The smallest limit of the enabled boards wins, and limits() gives each board a window of
    // five times its latency: min(100, 200) = 100 and min(500, 1000) = 500.
    QTest::newRow("two boards") << QVector<int>{100, 200, 0} << true << 100 << 500;
    QTest::newRow("one without") << QVector<int>{0, 200, 0} << true << 200 << 1000;
    // c is not enabled: its lower limit does not count.
    QTest::newRow("disabled board") << QVector<int>{150, 200, 10} << true << 150 << 750;
    // None reported: the boxes hold the current values as their maxima.
    QTest::newRow("none") << QVector<int>{0, 0, 0} << false << 50 << 100;
}

// Calls the rule function without a widget. Since boards() leaves c disabled, its 10 in the
// "disabled board" row must not pull the results down to 10 and 50.
void tst_AdcConfigWidget::limits()
{
    QFETCH(QVector<int>, latencies);
    QFETCH(bool, enabled);
    QFETCH(int, latencyMax);
    QFETCH(int, sizeMax);
    QMap<DeviceIndex, AdcBuildParams> params;
    const QVector<DeviceIndex> order{a, b, c};
    // A board with 0 is left out of the map instead of entered with a zero limit, which is how a
    // board that has not reported looks to the rule.
    for (int i = 0; i < 3; ++i)
        if (latencies.at(i))
            params.insert(order.at(i), buildParams(latencies.at(i), latencies.at(i) * 5));
    const ReadoutWindowLimits result = readoutWindowLimits(boards(), params);
    QCOMPARE(result.enabled, enabled);
    QCOMPARE(result.latencyMaximum, latencyMax);
    QCOMPARE(result.sizeMaximum, sizeMax);
}

void tst_AdcConfigWidget::limitsFollowBuildParameters()
{
    AdcConfigWidget widget;
    auto *size = widget.findChild<QSpinBox *>(QStringLiteral("spinBoxSize"));
    auto *latency = widget.findChild<QSpinBox *>(QStringLiteral("spinBoxLatency"));
    QCOMPARE(size->minimum(), 4); // the limits apply from construction, to the default configuration
    widget.setConfig(1, boards());
    QVERIFY(!size->isEnabled());
    QVERIFY(!latency->isEnabled());
    QCOMPARE(size->minimum(), 4);
    // With no board reported, the held 100 and 50 serve as maxima, so the disabled boxes can still
    // show them within their range.
    QCOMPARE(size->maximum(), 100);
    QCOMPARE(size->singleStep(), 2);
    QCOMPARE(latency->minimum(), -511);
    QCOMPARE(latency->maximum(), 50);

    // Started after setConfig(), whose own answer would otherwise count; new limits alone must
    // send nothing.
    QSignalSpy sent(&widget, &AdcConfigWidget::configChanged);
    widget.adcBuildParamsUpdated(a, buildParams(100, 1024));
    // One reporting board is enough to enable the boxes, although b is enabled too and has not
    // reported yet.
    QVERIFY(size->isEnabled());
    QCOMPARE(latency->maximum(), 100);
    QCOMPARE(size->maximum(), 1024);
    QCOMPARE(sent.count(), 0); // nothing clamped: nothing to send
    widget.adcBuildParamsUpdated(a, buildParams(100, 1024)); // the same again
    // The two limits are taken separately and here come from different boards: latency 100 from a,
    // size 512 from b.
    widget.adcBuildParamsUpdated(b, buildParams(200, 512));
    QCOMPARE(latency->maximum(), 100);
    QCOMPARE(size->maximum(), 512);
    QCOMPARE(sent.count(), 0);
}

// Each row breaks one end of the range that board a gives in the test: 50 is above 40, -600 below
// -511, 100 above 64 and 2 below 4.
void tst_AdcConfigWidget::heldValueBeyondTheLimitsIsShownNotClamped_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<qint32>("held");
    QTest::newRow("latency above") << "spinBoxLatency" << 50;
    QTest::newRow("latency below") << "spinBoxLatency" << -600;
    QTest::newRow("size above") << "spinBoxSize" << 100;
    QTest::newRow("size below") << "spinBoxSize" << 2;
}

// A held latency or size beyond the boards' limits is shown as held, marked with the range; it is
// not sent clamped, neither with the configuration nor when tighter limits arrive later.
void tst_AdcConfigWidget::heldValueBeyondTheLimitsIsShownNotClamped()
{
    QFETCH(QString, box);
    QFETCH(qint32, held);
    AdcConfigWidget widget;
    // The limits are known before the configuration arrives; board b's tighter ones come after it,
    // so both orders are covered.
    widget.adcBuildParamsUpdated(a, buildParams(40, 64));
    QSignalSpy sent(&widget, &AdcConfigWidget::configChanged);
    BaseDeviceAppConfig config = boards();
    // Both settings start inside the limits, 30 of 40 and 32 of 64, so only the one under test is
    // out of range.
    config.commonConfig.ovikCoreConfig.latency = 30;
    config.commonConfig.waveRecConfig.win = 32;
    if (box == QLatin1String("spinBoxLatency"))
        config.commonConfig.ovikCoreConfig.latency = quint32(held);
    else
        config.commonConfig.waveRecConfig.win = quint32(held);
    widget.setConfig(1, config);
    QCOMPARE(sent.count(), 1); // every configuration is answered, with the boards unified
    QCOMPARE(qint32(lastSent(sent).commonConfig.ovikCoreConfig.latency), qint32(config.commonConfig.ovikCoreConfig.latency));
    QCOMPARE(lastSent(sent).commonConfig.waveRecConfig.win, config.commonConfig.waveRecConfig.win);
    QCOMPARE(lastSent(sent).deviceConfigs.value(b).waveRecConfig.win, config.commonConfig.waveRecConfig.win);
    auto *spin = widget.findChild<HeldValueSpinBox *>(box);
    QCOMPARE(spin->text(), QString::number(held));
    QVERIFY(spin->isHeldOutsideRange());
    // The expected text is built from the box's present range, so this has to run before b's
    // parameters narrow it.
    QCOMPARE(spin->toolTip(), QStringLiteral("Held value %1 lies outside the range %2 to %3; an edit is limited to the range")
                                  .arg(held)
                                  .arg(spin->minimum())
                                  .arg(spin->maximum()));
    // The maxima fall to 20 and 16 while the value is held outside the range; a clamp at this
    // point would change the configuration without any edit by the operator.
    widget.adcBuildParamsUpdated(b, buildParams(20, 16));
    QCOMPARE(sent.count(), 1);
    QCOMPARE(spin->text(), QString::number(held));
    // The operator's edit is limited to the range.
    spin->setValue(held + 1000);
    // The first signal answered the configuration and the second is the edit, which is sent
    // because the operator made it.
    QCOMPARE(sent.count(), 2);
    // Adding 1000 puts each row above the maximum, even the ones held below the minimum: -600
    // becomes 400 and 2 becomes 1002, which end at 20 and 16.
    QCOMPARE(spin->value(), spin->maximum());
}

void tst_AdcConfigWidget::patternControls_data()
{
    QTest::addColumn<bool>("editAnyState");
    QTest::newRow("plain") << false;
    QTest::newRow("edit any state") << true;
}

void tst_AdcConfigWidget::patternControls()
{
    QFETCH(bool, editAnyState);
    // Set before the widget is made, because the checks right after construction expect the
    // visibility to be decided by then.
    Globals::instance().editAnyState = editAnyState;
    AdcConfigWidget widget;
    auto *check = widget.findChild<QCheckBox *>(QStringLiteral("checkBoxPattern"));
    auto *pattern = widget.findChild<QSpinBox *>(QStringLiteral("spinBoxPattern"));
    QCOMPARE(check->isHidden(), !editAnyState);
    QCOMPARE(pattern->isHidden(), !editAnyState);
    QVERIFY(!pattern->isEnabled());
    QCOMPARE(pattern->displayIntegerBase(), 16);
    // The largest value fits the 16-bit pattern field, so no entry is cut off when it is stored.
    QCOMPARE(pattern->maximum(), 0xFFFF);
    // Never refreshed from a configuration: only the operator writes the pattern.
    BaseDeviceAppConfig config = boards();
    config.commonConfig.adcPatternEn = true;
    config.commonConfig.adcPattern = 0x55;
    widget.setConfig(1, config);
    QVERIFY(!check->isChecked());
    QCOMPARE(pattern->value(), 0);
    // The check box releases the number box, which was disabled above even in the edit-any-state
    // case.
    check->setChecked(true);
    QVERIFY(pattern->isEnabled());
}

// A limit shows the group only when it is switched on and not zero. In "nothing" the values 600
// and 5 are present but switched off; in the two "limit 0" rows it is the other way round.
void tst_AdcConfigWidget::runLogicGroup_data()
{
    QTest::addColumn<bool>("show");
    QTest::addColumn<int>("timeLimitEn");
    QTest::addColumn<int>("timeLimit");
    QTest::addColumn<int>("countLimitEn");
    QTest::addColumn<int>("countLimit");
    QTest::addColumn<bool>("visible");
    QTest::newRow("nothing") << false << 0 << 600 << 0 << 5 << false;
    QTest::newRow("asked for") << true << 0 << 0 << 0 << 0 << true;
    QTest::newRow("time limit") << false << 1 << 600 << 0 << 0 << true;
    QTest::newRow("time limit 0") << false << 1 << 0 << 0 << 0 << false;
    QTest::newRow("count limit") << false << 0 << 0 << 1 << 5 << true;
    QTest::newRow("count limit 0") << false << 0 << 0 << 1 << 0 << false;
}

void tst_AdcConfigWidget::runLogicGroup()
{
    QFETCH(bool, show);
    QFETCH(int, timeLimitEn);
    QFETCH(int, timeLimit);
    QFETCH(int, countLimitEn);
    QFETCH(int, countLimit);
    QFETCH(bool, visible);
    RunLogicConfig runLogic;
    runLogic.timeLimitEn = quint8(timeLimitEn);
    runLogic.timeLimit = quint32(timeLimit);
    runLogic.countLimitEn = quint8(countLimitEn);
    runLogic.countLimit = quint32(countLimit);
    // The rule is checked on its own first, then through the widget, so a failure tells whether
    // the rule or its use is at fault.
    QCOMPARE(runLogicGroupVisible(runLogic, show), visible);

    AdcConfigWidget widget;
    auto *group = widget.findChild<QGroupBox *>(QStringLiteral("groupBoxRunLogic"));
    QVERIFY(group->isHidden());
    BaseDeviceAppConfig config = boards();
    config.commonConfig.runLogicConfig = runLogic;
    widget.setConfig(1, config);
    // Called after the configuration, with false as well: in the "time limit" row this must not
    // hide the group, so the widget has to apply the rule to the limits it holds and not just take
    // the flag over.
    widget.setShowRunLogic(show);
    QCOMPARE(!group->isHidden(), visible);
}

void tst_AdcConfigWidget::digitalShaperGroup()
{
    AdcConfigWidget widget;
    auto *group = widget.findChild<QGroupBox *>(QStringLiteral("groupBoxFirFilter"));
    widget.setConfig(1, boards());
    ModularDeviceStatus status;
    status.index = a;
    status.connected = true;
    widget.deviceStatusUpdated(status);
    // Being enabled and connected is not enough; without block5 the group stays hidden.
    QVERIFY(group->isHidden());
    // The same self-description again: kept, the visibility is not recomputed.
    status.block5 = 1;
    widget.deviceStatusUpdated(status);
    QVERIFY(group->isHidden());
    status.sdbData.versionMajor = 3; // a new self-description: recomputed with the block
    widget.deviceStatusUpdated(status);
    QVERIFY(!group->isHidden());
    // The board leaves the enabled set: its status goes, and the group with it.
    BaseDeviceAppConfig config = boards();
    config.deviceConfigs[a].enabled = false;
    // No new status is delivered here, so the configuration alone has to make the widget drop what
    // it kept for board a.
    widget.setConfig(2, config);
    QVERIFY(group->isHidden());
    // A disabled board's status does not count.
    ModularDeviceStatus other = status;
    // The copy keeps block5 and version 3, which made the group show for a. Only the index
    // differs, so it is c being disabled that keeps the group hidden.
    other.index = c;
    widget.deviceStatusUpdated(other);
    QVERIFY(group->isHidden());
}

// Both numbers lie inside the limits set in the test and differ from the held 50 and 100, so each
// one is a real change that has to be sent.
void tst_AdcConfigWidget::typedNumberSentOnceStrayWheelNever_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("value");
    QTest::newRow("latency") << "spinBoxLatency" << "-20" << -20;
    QTest::newRow("size") << "spinBoxSize" << "120" << 120;
}

void tst_AdcConfigWidget::typedNumberSentOnceStrayWheelNever()
{
    QFETCH(QString, control);
    QFETCH(QString, typed);
    QFETCH(int, value);
    AdcConfigWidget widget;
    widget.adcBuildParamsUpdated(a, buildParams(200, 1024));
    widget.setConfig(1, boards());
    // Keyboard focus needs a window on screen, so this case shows the widget and waits for it,
    // which the others don't need.
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    QCOMPARE(unguardedEditors(&widget), QStringList());
    auto *box = widget.findChild<QSpinBox *>(control);
    QSignalSpy sent(&widget, &AdcConfigWidget::configChanged);

    // The wheel is turned before the box is given the focus, as happens when scrolling past it; a
    // step taken as an edit would appear as a signal.
    turnWheel(box);
    turnWheel(box, 3);
    QCOMPARE(sent.count(), 0);

    box->setFocus();
    // Focus can arrive with a later event, so the check is repeated while events are handled; keys
    // sent too early could be lost.
    QTRY_VERIFY(box->hasFocus());
    // With the old number selected, the typed one replaces it instead of being inserted into it.
    box->selectAll();
    QTest::keyClicks(box, typed);
    // Nothing may go out while typing, or the boards would be given the steps on the way, such as
    // 1 and 12 before 120.
    QCOMPARE(sent.count(), 0);
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(sent.count(), 1);
    // The limits came from a, but the result is read from b, which shows that the typed value
    // reached a board other than the one that reported.
    const BaseDeviceAppConfig edited = lastSent(sent);
    if (control == QLatin1String("spinBoxLatency"))
        QCOMPARE(qint32(edited.deviceConfigs[b].ovikCoreConfig.latency), value);
    else
        QCOMPARE(edited.deviceConfigs[b].waveRecConfig.win, quint32(value));
}

QTEST_MAIN(tst_AdcConfigWidget)
#include "tst_AdcConfigWidget.moc"
