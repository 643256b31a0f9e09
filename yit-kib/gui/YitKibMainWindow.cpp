/*
 * Connects the form's widgets to the configuration the window holds. An edit runs a slot that
 * writes to block() and calls commitEdit, which emits the whole configuration; setConfig goes the
 * other way and pushes a new configuration into the widgets. While it does so, updating is above
 * zero and the edit slots commit nothing, so a value being shown isn't taken for an edit.
 * updateControlState derives from fsmState what may be edited and passes that to the channel model
 * and the groups.
 */
#include "YitKibMainWindow.h"

#include "CalibrationTriggerWidget.h"
#include "YitKibCountersDialog.h"
#include "YitKibDeviceChModel.h"
#include "YitKibDeviceChTableView.h"
#include "ui_YitKibMainWindow.h"

#include <lib-common/Globals.h>
#include <qem-daq/gui/models/DeviceStatusTableViewFancy.h>
#include <qem-daq/gui/blocks/RcTrigControlWidget.h>
#include <qem-daq/gui/blocks/SpillControlWidget.h>
#include <qem-daq/gui/common/HeldValueSpinBox.h>
#include <qem-daq/gui/common/hrTime.h>

#include <QAction>
#include <QCheckBox>
#include <QDebug>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>

YitKibMainWindow::YitKibMainWindow()
    : ReadoutAppMainWindow(nullptr), ui(new Ui::YitKibMainWindow), chModel(new YitKibDeviceChModel(this)),
      countersDialog(new YitKibCountersDialog(this))
{
    // Makes the type known by name, which a queued connection needs to copy the argument.
    qRegisterMetaType<CalibrationTriggerConfig>("CalibrationTriggerConfig");
    setupForm();
    setupMenu(ui->menuFile, ui->menuHelp, ui->menuOptions, ui->menuTools);
    ui->kibTableView->setModel(chModel);
    connect(ui->actionPrint_FSM_inputs, &QAction::triggered, this, &ReadoutAppMainWindow::printFsmInputs);
    connect(ui->actionSend_soft_clear, &QAction::triggered, this, &YitKibMainWindow::softClear);
    connect(countersDialog, &YitKibCountersDialog::clearStat, this, &YitKibMainWindow::softClear);
    setRunButtons(ui->pushButtonStart, ui->pushButtonStop);
    updateControlState();
    // Wide enough for every column of the channel table, within the screen.
    growToContents();
}

YitKibMainWindow::~YitKibMainWindow()
{
    delete ui;
}

void YitKibMainWindow::setupForm()
{
    ui->setupUi(this);
    // The form keeps the column's vertical scroll bar on (the column is taller than the window), so
    // the bar counts in the width; however narrow the window, the column keeps the width its
    // settings need (the window scrolls).
    QScrollArea *column = ui->scrollArea;
    // Adds up the contents, the scroll bar and the frame on both sides: a hint of 400 with a bar
    // of 16 and a frame of 1 gives 418.
    column->setMinimumWidth(ui->scrollAreaWidgetContents->sizeHint().width()
                            + column->verticalScrollBar()->sizeHint().width() + 2 * column->frameWidth());
}

DeviceStatusTableView *YitKibMainWindow::getDeviceStatusTableView()
{
    return ui->deviceStatusTableView;
}

SpillControlWidget *YitKibMainWindow::spillWidget() const
{
    return ui->widgetSpill;
}

RcTrigControlWidget *YitKibMainWindow::rcTrigWidget() const
{
    return ui->widgetTrig;
}

PhysicalTriggerConfig &YitKibMainWindow::block()
{
    // A reference into config, so a slot's assignment changes the held configuration itself;
    // configChanged follows only with commitEdit.
    return config.commonConfig.kibCoreConfig;
}

void YitKibMainWindow::commitEdit()
{
    config.unify_config();
    emit configChanged(config);
}

void YitKibMainWindow::setConfig(const ConfigKey &key, const BaseDeviceAppConfig &cfg)
{
    // A configuration equal to the held one stops here, so the window's own edit coming back
    // leaves the widgets alone.
    if (config == cfg)
        return;
    ReadoutAppMainWindow::setConfig(key, cfg);
    const PhysicalTriggerConfig held = config.commonConfig.kibCoreConfig;
    ++updating;
    // Shown as held: a value beyond a box's range is marked, never a clamped value the boards do not get.
    ui->spinBoxTrigDelay->showHeld(held.trigDelay);
    {
        // The maximum is set before the value, since showHeld marks a value beyond the range and
        // the range depends on the delay. The blocker holds back the valueChanged that a lowered
        // maximum can cause for the old value.
        const QSignalBlocker blocker(ui->spinBoxMatchWin);
        ui->spinBoxMatchWin->setMaximum(matchWinMaximumFor(held.trigDelay));
    }
    ui->spinBoxMatchWin->showHeld(held.matchWin);
    ui->spinBoxL0Extend->showHeld(held.l0Extend);
    ui->groupBoxChWaveform->setChecked(held.chWaveformEn);
    ui->radioButtonOscDelayed->setChecked(held.oscDelayed);
    ui->radioButtonOscRaw->setChecked(!held.oscDelayed); // an exclusive pair: unchecking one alone does nothing
    ui->spinBoxLatency->showHeld(held.latency);
    ui->spinBoxReadPoints->showHeld(held.readPoints);
    *ui->groupBoxCalibTrigger->config = held.calibTrigger;
    ui->groupBoxCalibTrigger->checkBoxEn->setChecked(held.calibTrigger.enabled);
    ui->groupBoxCalibTrigger->spinBoxCount->showHeld(held.calibTrigger.count);
    ui->groupBoxCalibTrigger->spinBoxPeriod->showHeld(held.calibTrigger.period);
    ui->groupBoxCalibTrigger->spinBoxOffset->showHeld(held.calibTrigger.offset);
    // The time labels read the widget's config, replaced above, and a box that stays at its value
    // emits nothing to refresh them.
    ui->groupBoxCalibTrigger->updateTimeLabels();
    --updating;
    updateLabelMwDt(ui->labelTrigDelayTime);
    updateLabelMwDt(ui->labelMatchWinTime);
    updateLabelMwDt(ui->labelL0ExtendTime);
    // Has to follow the decrement, because bringCalibPeriodIntoRange does nothing while updating
    // is set.
    updateControlState();
}

// Raises a calibration period below the spin box's minimum to that minimum and commits it like an
// edit, whether or not the trigger is enabled: 100 ticks become 125, or 1000 ns. Afterwards the
// period is no longer too short, so a repeated call returns without committing again.
void YitKibMainWindow::bringCalibPeriodIntoRange()
{
    if (configKey == -1 || updating)
        return;
    // The window makes no correction of its own while a run is being prepared, going on or
    // stopping, even when editAnyState unlocks the editors.
    if (fsmState == FsmState::Preparing || fsmState == FsmState::Starting || fsmState == FsmState::Running
        || fsmState == FsmState::Stopping)
        return;
    CalibrationTriggerConfig &calib = block().calibTrigger;
    const quint32 shortest = quint32(ui->groupBoxCalibTrigger->spinBoxPeriod->minimum());
    if (calib.period >= shortest)
        return;
    qInfo().noquote() << QStringLiteral("Calibration trigger period %1 is below the shortest the window offers; set to %2")
                             .arg(calib.period)
                             .arg(shortest);
    calib.period = shortest;
    // The widget keeps a copy of its own; without this its next cfgUpdated would bring the old
    // period back.
    ui->groupBoxCalibTrigger->config->period = shortest;
    ui->groupBoxCalibTrigger->updateTimeLabels();
    commitEdit();
}

void YitKibMainWindow::updateLabelMwDt(QObject *target) const
{
    const PhysicalTriggerConfig &held = config.commonConfig.kibCoreConfig;
    quint64 ticks = 0;
    if (target == ui->labelMatchWinTime)
        ticks = held.matchWin;
    else if (target == ui->labelTrigDelayTime)
        ticks = held.trigDelay;
    else if (target == ui->labelL0ExtendTime)
        ticks = held.l0Extend;
    else
        return;
    // Only the three labels get this far, which makes the cast valid. A held value of 50 ticks is
    // passed on as 50 * 8 = 400 ns.
    static_cast<QLabel *>(target)->setText(hrTime(ticks * 8));
}

void YitKibMainWindow::on_spinBoxMatchWin_valueChanged(int mw)
{
    if (updating)
        return;
    block().matchWin = quint16(mw);
    commitEdit();
    updateLabelMwDt(ui->labelMatchWinTime);
}

int YitKibMainWindow::matchWinMaximumFor(quint16 trigDelay)
{
    // The match window may reach up to the trigger delay, but the maximum doesn't fall below the
    // default matchWin. If that default were 20, a delay of 5 would give 20 and a delay of 100
    // would give 100.
    return qMax(int(trigDelay), int(PhysicalTriggerConfig().matchWin));
}

void YitKibMainWindow::on_spinBoxTrigDelay_valueChanged(int delay)
{
    // Comes before the updating check, so the range follows the delay on any change. Lowering it
    // may pull the match window down, and that box's own slot then commits the new window before
    // the delay.
    ui->spinBoxMatchWin->setMaximum(matchWinMaximumFor(quint16(delay)));
    if (updating)
        return;
    block().trigDelay = quint16(delay);
    commitEdit();
    updateLabelMwDt(ui->labelTrigDelayTime);
}

void YitKibMainWindow::on_spinBoxL0Extend_valueChanged(int extend)
{
    if (updating)
        return;
    block().l0Extend = quint16(extend);
    commitEdit();
    updateLabelMwDt(ui->labelL0ExtendTime);
}

void YitKibMainWindow::on_radioButtonOscDelayed_toggled(bool checked)
{
    if (updating)
        return;
    // The two buttons exclude each other, so unchecking this one means raw was chosen, and the raw
    // button needs no slot.
    block().oscDelayed = checked;
    commitEdit();
}

void YitKibMainWindow::on_groupBoxChWaveform_toggled(bool checked)
{
    if (updating)
        return;
    block().chWaveformEn = checked;
    commitEdit();
}

void YitKibMainWindow::on_spinBoxLatency_valueChanged(int lat)
{
    if (updating)
        return;
    block().latency = quint16(lat);
    commitEdit();
}

void YitKibMainWindow::on_spinBoxReadPoints_valueChanged(int points)
{
    if (updating)
        return;
    block().readPoints = quint16(points);
    commitEdit();
}

void YitKibMainWindow::on_groupBoxCalibTrigger_cfgUpdated(CalibrationTriggerConfig c)
{
    if (updating)
        return;
    PhysicalTriggerConfig &b = block();
    b.calibTrigger = c;
    // The trigger's enable is kept in three places, its own block and one bit in each mask. They
    // are set together here, and the masks' other bits stay as they are.
    if (c.enabled) {
        b.startMask |= PhysicalTriggerConfig::CALIB_TRIGGER_BIT;
        b.readMask |= PhysicalTriggerConfig::CALIB_TRIGGER_BIT;
    } else {
        b.startMask &= ~PhysicalTriggerConfig::CALIB_TRIGGER_BIT;
        b.readMask &= ~PhysicalTriggerConfig::CALIB_TRIGGER_BIT;
    }
    commitEdit();
}

void YitKibMainWindow::updateControlState()
{
    // Start and Stop follow the window base (setRunButtons).
    const bool editable =
        fsmState == FsmState::Error || fsmState == FsmState::Ready || Globals::instance().editAnyState;
    chModel->editEnabled = editable;
    // Item flags belong to no data role, so the whole table is announced for the views to ask
    // again.
    chModel->sendDataChanged({});
    ui->actionReset_DravnetDump->setEnabled(editable);
    ui->actionSend_soft_reset->setEnabled(editable);
    ui->deviceStatusTableView->setControlEnabled(editable);
    for (QWidget *editor : std::initializer_list<QWidget *>{ui->groupBoxMW_TD, ui->groupBoxL0Extend,
                                                            ui->groupBoxChWaveform, ui->groupBoxAuxCh, ui->widgetSpill})
        editor->setEnabled(editable);
    bringCalibPeriodIntoRange();
}

void YitKibMainWindow::on_pushButtonStart_clicked()
{
    if (!updating && acceptLocalStart())
        emit performLocalStart();
}

void YitKibMainWindow::on_pushButtonStop_clicked()
{
    if (updating || remoteControlActive)
        return;
    emit performLocalStop();
}

void YitKibMainWindow::on_actionSend_soft_reset_triggered()
{
    // No is the default button, so pressing Enter by reflex doesn't reset the devices.
    const QMessageBox::StandardButton answer = QMessageBox::warning(
        this, tr("Confirm device soft reset..."),
        tr("Sending soft reset to device entails resetting device to factory settings followed by writting to current "
           "configuration"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer == QMessageBox::Yes)
        emit softReset();
}

void YitKibMainWindow::on_actionReset_DravnetDump_triggered()
{
    emit dravnet_dump_reset_all(true);
}

void YitKibMainWindow::on_actionCounters_dialog_triggered()
{
    countersDialog->show();
}

void YitKibMainWindow::on_actionShow_experts_settings_toggled(bool showExperts)
{
    ui->groupBoxL0Extend->setVisible(showExperts);
    // A disabled parent keeps its children disabled whatever their own setting, so an editor
    // inside this column needs this call as well as its own enabling.
    ui->scrollAreaWidgetContents->setEnabled(showExperts);
    chModel->showExperts = showExperts;
    chModel->sendDataChanged({});
}

void YitKibMainWindow::saveAppGuiSettings(QSettings &settings) const
{
    settings.beginGroup(QStringLiteral("MW"));
    settings.setValue(QStringLiteral("showExperts"), ui->actionShow_experts_settings->isChecked());
    settings.endGroup();
}

void YitKibMainWindow::loadAppGuiSettings(const QSettings &settings)
{
    const bool showExperts = settings.value(QStringLiteral("MW/showExperts"), false).toBool();
    ui->actionShow_experts_settings->setChecked(showExperts);
    // setChecked emits toggled only when the state changes, so the slot is called directly;
    // otherwise a stored false could leave the form as it was built.
    on_actionShow_experts_settings_toggled(showExperts);
}

void YitKibMainWindow::deviceStatusUpdated(const YitKibStatus &status)
{
    ui->widgetSpill->setSpillStatus(status.spillStatus);
}
