// The LEMO multiplexer, preamplifier and channel-setup dialogs: the output list from the boards'
// build parameters (cut at the first empty name, old names removed), choices sent at once and
// only when they change, refreshes that send nothing, the preamplifier's version rules.

#include "gui/ChannelsSetupForm.h"
#include "gui/LemoMuxDialog.h"
#include "gui/LemoMuxRules.h"
#include "gui/PreamplifierDialog.h"

#include <qem-daq/gui/common/HeldValueSpinBox.h>
#include <qem-daq/gui/models/DeviceChModel.h>
#include <qem-daq/gui/models/DeviceChTreeView.h>

#include <QComboBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>

namespace {

// Both boards share the device id and differ only in serial, so a sorts before b.
// outputListFollowsTheSmallestBoard depends on that order.
const DeviceIndex a(0xBA, 0xA1);
const DeviceIndex b(0xBA, 0xB2);

// Count and names are filled independently, so a row can make them disagree: a count larger than
// the list, smaller than it, or zero.
AdcLemoMuxBuildParams params(int count, QStringList names)
{
    AdcLemoMuxBuildParams bp;
    bp.outCount = quint16(count);
    bp.outNames = std::move(names);
    return bp;
}

// Texts come back in row order, so comparing the result catches stale, missing and reordered
// entries alike. An empty box gives an empty list.
QStringList items(const QComboBox *box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

// Output comes first, then input. Both are quint32, so swapped arguments would still compile:
// muxConfig(2, 1) means output 2, input 1.
AdcLemoMuxCtrlConfig muxConfig(quint32 output, quint32 input)
{
    AdcLemoMuxCtrlConfig config;
    config.output = output;
    config.input = input;
    return config;
}

} // namespace

// Each slot builds its own dialogs on the stack and shares no state with the others, so a slot can
// run alone. The spies are read straight after a call, without waiting on the event loop, so the
// dialogs must emit before the setter or click returns.
class tst_KivraSmallDialogs : public QObject
{
    Q_OBJECT

private slots:
    void outputNames_data();
    void outputNames();
    void outputListFollowsTheSmallestBoard();
    void lemoChoices();
    void preamplifierVersion_data();
    void preamplifierVersion();
    void preamplifierRefreshSendsNothing();
    void preamplifierHeldValuesBeyondTheRange_data();
    void preamplifierHeldValuesBeyondTheRange();
    void preamplifierGroupShowsTheVersion();
    void channelsSetupForm();
};

void tst_KivraSmallDialogs::outputNames_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("all") << 3 << QStringList{"Trig", "Busy", "Clock"} << QStringList{"Trig", "Busy", "Clock"};
    QTest::newRow("count below names") << 2 << QStringList{"Trig", "Busy", "Clock"} << QStringList{"Trig", "Busy"};
    QTest::newRow("names missing") << 3 << QStringList{"Trig"} << QStringList{"Trig"};
    // The list ends at the gap instead of closing it. Were the empty name skipped, "Clock" would
    // move from row 2 to row 1, and the row is what is sent as the output number.
    QTest::newRow("second empty") << 3 << QStringList{"Trig", "", "Clock"} << QStringList{"Trig"};
    QTest::newRow("none") << 0 << QStringList{"Trig"} << QStringList{};
}

void tst_KivraSmallDialogs::outputNames()
{
    QFETCH(int, count);
    QFETCH(QStringList, names);
    QFETCH(QStringList, expected);
    // The rule is checked on its own first, so a failure here points at lemoOutputNames and one
    // further down at the dialog.
    QCOMPARE(lemoOutputNames(params(count, names)), expected);

    // The dialog's list after a longer one: nothing of the old list stays behind.
    LemoMuxDialog dialog;
    // Four names are more than any data row leaves (three at most), so the second call must shrink
    // the list in every case.
    dialog.setAdcLemoMuxBp(a, params(4, {"A", "B", "C", "D"}));
    dialog.setAdcLemoMuxBp(a, params(count, names));
    QCOMPARE(items(dialog.comboBoxOut()), expected);
}

// The steps build on each other: output 2 is configured while no list exists, and each later list
// is judged by whether it has a row 2.
void tst_KivraSmallDialogs::outputListFollowsTheSmallestBoard()
{
    LemoMuxDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("LEMO MUX config"));
    QCOMPARE(items(dialog.comboBoxIn()), (QStringList{"Trigger", "Ext. XOff"}));
    QCOMPARE(dialog.comboBoxOut()->count(), 0);
    // Attached before the first setter, so the zero at the end covers every step between.
    QSignalSpy sent(&dialog, &LemoMuxDialog::adcLemoMuxConfigChanged);
    dialog.setAdcLemoMuxConfig(muxConfig(2, 1)); // before any build parameters: selects nothing
    QCOMPARE(dialog.comboBoxOut()->currentIndex(), -1);
    // The input choices are fixed and exist from construction, so input 1 is shown at once while
    // output 2 has to wait for names.
    QCOMPARE(dialog.comboBoxIn()->currentIndex(), 1);

    dialog.setAdcLemoMuxBp(b, params(4, {"b0", "b1", "b2", "b3"}));
    QCOMPARE(dialog.comboBoxOut()->currentIndex(), 2); // restored from the configuration
    dialog.setAdcLemoMuxBp(a, params(4, {"a0", "a1", "a2", "a3"})); // smaller index: its names
    QCOMPARE(items(dialog.comboBoxOut()), (QStringList{"a0", "a1", "a2", "a3"}));
    // Board b still offers four names, but the list keeps following a, even when a has fewer.
    dialog.setAdcLemoMuxBp(a, params(2, {"a0", "a1"})); // two after four: the last two go
    QCOMPARE(items(dialog.comboBoxOut()), (QStringList{"a0", "a1"}));
    // No selection is shown rather than the nearest row: row 1 would display an output the
    // configuration does not hold.
    QCOMPARE(dialog.comboBoxOut()->currentIndex(), -1); // output 2 has no item now
    QCOMPARE(sent.count(), 0); // rebuilding and restoring send nothing
}

void tst_KivraSmallDialogs::lemoChoices()
{
    LemoMuxDialog dialog;
    dialog.setAdcLemoMuxBp(a, params(3, {"x", "y", "z"}));
    dialog.setAdcLemoMuxConfig(muxConfig(1, 0));
    QSignalSpy sent(&dialog, &LemoMuxDialog::adcLemoMuxConfigChanged);
    // The slot is called directly because setCurrentIndex(0) on a box already at row 0 makes Qt
    // emit nothing, and the dialog's own check for an unchanged input would not run.
    dialog.on_comboBoxIn_currentIndexChanged(0); // the input already configured
    QCOMPARE(sent.count(), 0);
    dialog.comboBoxIn()->setCurrentIndex(1);
    QCOMPARE(sent.count(), 1);
    // The signal carries the whole configuration, so the output set earlier (1) must travel with
    // the new input.
    const auto sentConfig = sent.at(0).at(0).value<AdcLemoMuxCtrlConfig>();
    QCOMPARE(sentConfig.input, quint32(1));
    QCOMPARE(sentConfig.output, quint32(1));
    dialog.comboBoxOut()->setCurrentIndex(2);
    QCOMPARE(sent.last().at(0).value<AdcLemoMuxCtrlConfig>().output, quint32(2));
    dialog.setDevices({}); // the device list changes nothing
    QCOMPARE(dialog.getConfig().output, quint32(2));
}

// The version sent is one above the number in the radio's name: version 1 sends 2, version 2 sends
// 3. An unchecked group sends 0 whichever radio is chosen.
void tst_KivraSmallDialogs::preamplifierVersion_data()
{
    QTest::addColumn<QString>("radio"); // checked before the group is toggled
    QTest::addColumn<bool>("groupChecked");
    QTest::addColumn<int>("version");
    QTest::newRow("unchecked") << "radioButtonVersion2" << false << 0;
    QTest::newRow("checked, version 1") << "radioButtonVersion1" << true << 2;
    QTest::newRow("checked, version 2") << "radioButtonVersion2" << true << 3;
}

void tst_KivraSmallDialogs::preamplifierVersion()
{
    QFETCH(QString, radio);
    QFETCH(bool, groupChecked);
    QFETCH(int, version);
    PreamplifierDialog dialog;
    dialog.findChild<QRadioButton *>(radio)->setChecked(true);
    QSignalSpy sent(&dialog, &PreamplifierDialog::preamplifierConfigChanged);
    // Setting the state a group box already has emits nothing. Going through the opposite state
    // first guarantees a real change: for the unchecked row the group goes on, then off, and the
    // last emission is the one compared.
    dialog.groupBox()->setChecked(!groupChecked);
    dialog.groupBox()->setChecked(groupChecked);
    QVERIFY(!sent.isEmpty());
    QCOMPARE(sent.last().at(0).value<Ad5622Config>().version, quint16(version));
}

// The group is checked exactly when the boards get a preamplifier version; checked, it names one.
void tst_KivraSmallDialogs::preamplifierGroupShowsTheVersion()
{
    PreamplifierDialog dialog;
    QVERIFY(!dialog.groupBox()->isChecked()); // version 0: no preamplifier
    Ad5622Config config;
    config.version = 3;
    dialog.setPreamplifierConfig(config);
    QVERIFY(dialog.groupBox()->isChecked());
    QVERIFY(dialog.radioButtonVersion2()->isChecked());
    config.version = 0;
    dialog.setPreamplifierConfig(config);
    QVERIFY(!dialog.groupBox()->isChecked());

    // Checked with no version chosen yet: it sends the version it then shows.
    PreamplifierDialog fresh;
    QSignalSpy sent(&fresh, &PreamplifierDialog::preamplifierConfigChanged);
    fresh.groupBox()->setChecked(true);
    QCOMPARE(sent.count(), 1);
    QCOMPARE(sent.last().at(0).value<Ad5622Config>().version, quint16(2));
    QVERIFY(fresh.radioButtonVersion1()->isChecked());
}

void tst_KivraSmallDialogs::preamplifierHeldValuesBeyondTheRange_data()
{
    QTest::addColumn<bool>("baseline");
    QTest::addColumn<int>("held");
    QTest::newRow("baseline above") << true << 5000;
    // 4096 is the first value past the range's end of 4095, so this row checks the boundary
    // itself.
    QTest::newRow("level above") << false << 4096;
}

// A stored DAC word the box cannot offer is shown as held and marked; an edit of the other box
// sends it unclamped.
void tst_KivraSmallDialogs::preamplifierHeldValuesBeyondTheRange()
{
    QFETCH(bool, baseline);
    QFETCH(int, held);
    PreamplifierDialog dialog;
    QSignalSpy sent(&dialog, &PreamplifierDialog::preamplifierConfigChanged);
    Ad5622Config config;
    config.version = 2;
    // Only one of the two words lies beyond the range. The other gets 1000, so that its box can be
    // edited normally below.
    config.baseline = quint16(baseline ? held : 1000);
    config.level = quint16(baseline ? 1000 : held);
    dialog.setPreamplifierConfig(config);
    QCOMPARE(sent.count(), 0);
    HeldValueSpinBox *box = baseline ? dialog.spinBoxBaseline() : dialog.spinBoxLevel();
    HeldValueSpinBox *other = baseline ? dialog.spinBoxLevel() : dialog.spinBoxBaseline();
    QCOMPARE(box->text(), QString::number(held));
    QVERIFY(box->isHeldOutsideRange());
    QVERIFY(box->toolTip().contains(QLatin1String("outside the range 0 to 4095")));
    // 1100 differs from the 1000 loaded above, otherwise the box would report no change and
    // nothing would be sent.
    other->setValue(1100);
    QCOMPARE(sent.count(), 1);
    const auto edited = sent.at(0).at(0).value<Ad5622Config>();
    // The edit sends both words. Had the untouched box been clamped on loading, 4095 would arrive
    // here instead of the held value.
    QCOMPARE(int(baseline ? edited.baseline : edited.level), held);
    QCOMPARE(box->text(), QString::number(held));
}

void tst_KivraSmallDialogs::preamplifierRefreshSendsNothing()
{
    PreamplifierDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Preamplifier"));
    QCOMPARE(dialog.spinBoxBaseline()->maximum(), 4095);
    QCOMPARE(dialog.spinBoxLevel()->singleStep(), 100);
    QSignalSpy sent(&dialog, &PreamplifierDialog::preamplifierConfigChanged);
    Ad5622Config config;
    config.version = 3;
    // Baseline and level differ, so a mix-up of the two boxes would show in the checks below.
    config.baseline = 1200;
    config.level = 300;
    dialog.setPreamplifierConfig(config);
    QCOMPARE(sent.count(), 0);
    QCOMPARE(dialog.spinBoxBaseline()->value(), 1200);
    QCOMPARE(dialog.spinBoxLevel()->value(), 300);
    QVERIFY(dialog.radioButtonVersion2()->isChecked());
    // Only the level changes, from 300 to 400. Baseline 1200 and version 3 must come back as they
    // were loaded.
    dialog.spinBoxLevel()->setValue(400);
    QCOMPARE(sent.count(), 1);
    const auto edited = sent.at(0).at(0).value<Ad5622Config>();
    QCOMPARE(edited.level, quint16(400));
    QCOMPARE(edited.baseline, quint16(1200));
    QCOMPARE(edited.version, quint16(3));
    dialog.radioButtonVersion1()->setChecked(true); // the other radio unchecks: one emission only
    QCOMPARE(sent.count(), 2);
    QCOMPARE(sent.last().at(0).value<Ad5622Config>().version, quint16(2));
}

void tst_KivraSmallDialogs::channelsSetupForm()
{
    ChannelsSetupForm form;
    QCOMPARE(form.windowTitle(), QStringLiteral("Channels setup"));
    QCOMPARE(form.size(), QSize(598, 500));
    QCOMPARE(form.deviceTreeView()->treeModel(), form.deviceChModel());
    // The call is qualified because item models declare parent(const QModelIndex &), which can
    // hide the QObject one. Having the form as parent also means the model is deleted with it.
    QCOMPARE(form.deviceChModel()->QObject::parent(), &form);
    BaseDeviceAppConfig config;
    config.findDevice(a).enabled = true;
    config.deviceConfigs[a].ovikCoreConfig.nCh = 64;
    form.deviceChModel()->setConfig(1, config);
    // Top-level rows are boards: one board with 64 channels counts as one row, not 64.
    QCOMPARE(form.deviceChModel()->rowCount(), 1);
}

// Widgets need a QApplication before the first dialog is constructed, and the main function
// generated here creates it.
QTEST_MAIN(tst_KivraSmallDialogs)
#include "tst_KivraSmallDialogs.moc"
