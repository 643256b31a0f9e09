// The TTL editor of one unit kind: rows follow the shown list (and go with their label and
// selector when it shrinks), a change of the other kind's units refreshes nothing, a unit's
// start-up setting seeds and completes the list once, a chosen item reaches every unit of the kind
// in one change, and the run state enables the editor.

#include "gui/GixTtlIoWidget.h"
#include "gui/SingleTtlWidget.h"

#include <lib-common/Globals.h>

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Two units of kind 0xE4 and one of 0xE5, so a test can tell a change that spreads over a kind
// from one that leaks into another.
const DeviceIndex lvdsA(0xE4, 1);
const DeviceIndex lvdsB(0xE4, 2);
const DeviceIndex sfp(0xE5, 3);

GixTtlIoControlConfig words(const QVector<quint16> &values)
{
    GixTtlIoControlConfig list;
    for (quint16 value : values)
        list.append(reg_gix_ttl_io_t{value});
    return list;
}

} // namespace

class tst_GixTtlIoWidget : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void rowsFollowTheShownList();
    void startupSettingSeedsTheUnits();
    void choiceReachesEveryUnitOfTheKind();
    void runStateEnablesTheEditor();

private:
    std::unique_ptr<GixTtlIoWidget> editor;
    BaseDeviceAppConfig config;
};

void tst_GixTtlIoWidget::init()
{
    // Qt Test runs init() before each test function, so no rows, list or run state carry over from
    // the test before.
    editor = std::make_unique<GixTtlIoWidget>();
    editor->setDeviceKind(0xE4);
    config = BaseDeviceAppConfig();
    config.findDevice(lvdsA).gixTtlIoConfig = words({0x0000, 0x8000, 0x0001, 0x8001});
    // Called for its side effect: findDevice() adds the missing unit, so B exists with an empty
    // TTL list.
    config.findDevice(lvdsB);
    config.findDevice(sfp).gixTtlIoConfig = words({0x8007});
}

void tst_GixTtlIoWidget::rowsFollowTheShownList()
{
    // The spy must exist before setConfig(), because the edit that fills B is emitted during that
    // call.
    QSignalSpy edits(editor.get(), &GixTtlIoWidget::configChanged);
    editor->setConfig(1, config);
    QCOMPARE(edits.count(), 1); // unit B took A's list
    QCOMPARE(edits.first().at(0).value<BaseDeviceAppConfig>().deviceConfigs.value(lvdsB).gixTtlIoConfig,
             config.deviceConfigs.value(lvdsA).gixTtlIoConfig);
    QCOMPARE(editor->rowWidgets().size(), 4);
    QCOMPARE(editor->rowWidgets().at(3)->label()->text(), QStringLiteral("LEMO #4"));
    QCOMPARE(editor->rowWidgets().at(3)->selector()->currentText(), QStringLiteral("Out: LumTrig"));
    QVERIFY(editor->rowWidgets().at(0)->selector()->toolTip().startsWith(QStringLiteral("Inputs:\nExtTrig - External trigger")));

    // Starts from the editor's own configuration, where A and B already agree. The fixture's copy
    // still has B empty and would cause a second edit.
    BaseDeviceAppConfig other = editor->config;
    other.findDevice(sfp).gixTtlIoConfig = words({0x8006});
    const SingleTtlWidget *first = editor->rowWidgets().first();
    editor->setConfig(2, other);
    QCOMPARE(editor->rowWidgets().first(), first); // nothing of this kind changed

    BaseDeviceAppConfig shorter = editor->config;
    // Both units get the same two words, so there is nothing to unify and the edit count stays at
    // 1.
    shorter.findDevice(lvdsA).gixTtlIoConfig = words({0x0002, 0x8002});
    shorter.findDevice(lvdsB).gixTtlIoConfig = words({0x0002, 0x8002});
    // A QPointer turns null when its object is destroyed. No event loop runs before the check, so
    // row 3's widgets have to be gone when setConfig() returns; a deferred delete would fail here.
    QPointer<QComboBox> gone = editor->rowWidgets().at(3)->selector();
    QPointer<QLabel> goneLabel = editor->rowWidgets().at(3)->label();
    editor->setConfig(3, shorter);
    QCOMPARE(editor->rowWidgets().size(), 2);
    QVERIFY(gone.isNull() && goneLabel.isNull());
    QCOMPARE(editor->rowWidgets().at(0)->selector()->currentText(), QStringLiteral("In: BusyIn"));
    QCOMPARE(edits.count(), 1);
}

void tst_GixTtlIoWidget::startupSettingSeedsTheUnits()
{
    BaseDeviceAppConfig empty;
    empty.findDevice(lvdsA);
    empty.findDevice(lvdsB);
    editor->setConfig(1, empty);
    QCOMPARE(editor->rowWidgets().size(), 0);
    QSignalSpy edits(editor.get(), &GixTtlIoWidget::configChanged);
    editor->setTtlIoStartupCfg(sfp, words({0x8001})); // another kind
    QCOMPARE(edits.count(), 0);
    // The words are reported for B alone, yet A must receive them too: two empty lists become two
    // lists of three words, with three rows and one signal.
    editor->setTtlIoStartupCfg(lvdsB, words({0x0003, 0x8003, 0x0004}));
    QCOMPARE(edits.count(), 1);
    for (const DeviceIndex &index : {lvdsA, lvdsB})
        QCOMPARE(editor->config.deviceConfigs.value(index).gixTtlIoConfig, words({0x0003, 0x8003, 0x0004}));
    QCOMPARE(editor->rowWidgets().size(), 3);
    editor->setTtlIoStartupCfg(lvdsB, words({0x0003, 0x8003, 0x0004})); // the same again
    QCOMPARE(edits.count(), 1);
}

void tst_GixTtlIoWidget::choiceReachesEveryUnitOfTheKind()
{
    // Loaded before the spy is made, since filling B emits an edit that would spoil the counts
    // below.
    editor->setConfig(1, config);
    QSignalSpy edits(editor.get(), &GixTtlIoWidget::configChanged);
    QComboBox *selector = editor->rowWidgets().at(2)->selector();
    selector->setCurrentIndex(selector->currentIndex()); // the current item: nothing
    QCOMPARE(edits.count(), 0);
    // Row 2 starts as 0x0001, an input; choosing this output turns the word into 0x8007.
    selector->setCurrentIndex(selector->findText(QStringLiteral("Out: Pulser")));
    QCOMPARE(edits.count(), 1);
    // Reads the configuration carried by the signal, which is what a listener would receive.
    const BaseDeviceAppConfig edited = edits.first().at(0).value<BaseDeviceAppConfig>();
    for (const DeviceIndex &index : {lvdsA, lvdsB})
        QCOMPARE(edited.deviceConfigs.value(index).gixTtlIoConfig.at(2).value, quint16(0x8007));
    QCOMPARE(edited.deviceConfigs.value(sfp).gixTtlIoConfig, words({0x8007}));
}

void tst_GixTtlIoWidget::runStateEnablesTheEditor()
{
    editor->onFsmStateChange(FsmState::Running);
    QVERIFY(!editor->isEnabled());
    editor->onFsmStateChange(FsmState::Error);
    QVERIFY(editor->isEnabled());
    // With this flag set, the same Running state that disabled the editor above must leave it
    // enabled. The flag is global to the process, so it is put back afterwards.
    Globals::instance().editAnyState = true;
    editor->onFsmStateChange(FsmState::Running);
    QVERIFY(editor->isEnabled());
    Globals::instance().editAnyState = false;
}

QTEST_MAIN(tst_GixTtlIoWidget)
#include "tst_GixTtlIoWidget.moc"
