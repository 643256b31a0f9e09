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
    qRegisterMetaType<CalibrationTriggerConfig>("CalibrationTriggerConfig");
    setupForm();
    setupMenu(menuFile, menuHelp, menuOptions, menuTools);
    kibTableView->setModel(chModel);
    connect(actionPrint_FSM_inputs, &QAction::triggered, this, &ReadoutAppMainWindow::printFsmInputs);
    connect(actionSend_soft_clear, &QAction::triggered, this, &YitKibMainWindow::softClear);
    connect(countersDialog, &YitKibCountersDialog::clearStat, this, &YitKibMainWindow::softClear);
    setRunButtons(pushButtonStart, pushButtonStop);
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
    pushButtonStart = ui->pushButtonStart;
    pushButtonStop = ui->pushButtonStop;
    deviceStatusTableView = ui->deviceStatusTableView;
    scrollArea = ui->scrollArea;
    scrollAreaWidgetContents = ui->scrollAreaWidgetContents;
    groupBoxMW_TD = ui->groupBoxMW_TD;
    spinBoxTrigDelay = ui->spinBoxTrigDelay;
    labelTrigDelayTime = ui->labelTrigDelayTime;
    spinBoxMatchWin = ui->spinBoxMatchWin;
    labelMatchWinTime = ui->labelMatchWinTime;
    groupBoxL0Extend = ui->groupBoxL0Extend;
    spinBoxL0Extend = ui->spinBoxL0Extend;
    labelL0ExtendTime = ui->labelL0ExtendTime;
    groupBoxChWaveform = ui->groupBoxChWaveform;
    radioButtonOscRaw = ui->radioButtonOscRaw;
    radioButtonOscDelayed = ui->radioButtonOscDelayed;
    spinBoxLatency = ui->spinBoxLatency;
    spinBoxReadPoints = ui->spinBoxReadPoints;
    groupBoxAuxCh = ui->groupBoxAuxCh;
    groupBoxCalibTrigger = ui->groupBoxCalibTrigger;
    widgetTrig = ui->widgetTrig;
    widgetSpill = ui->widgetSpill;
    kibTableView = ui->kibTableView;
    menuFile = ui->menuFile;
    menuOptions = ui->menuOptions;
    menuTools = ui->menuTools;
    menuHelp = ui->menuHelp;
    actionShow_experts_settings = ui->actionShow_experts_settings;
    actionPrint_FSM_inputs = ui->actionPrint_FSM_inputs;
    actionCounters_dialog = ui->actionCounters_dialog;
    actionReset_DravnetDump = ui->actionReset_DravnetDump;
    actionSend_soft_reset = ui->actionSend_soft_reset;
    actionSend_soft_clear = ui->actionSend_soft_clear;
    // The form keeps the column's vertical scroll bar on (the column is taller than the window), so
    // the bar counts in the width; however narrow the window, the column keeps the width its
    // settings need (the window scrolls).
    scrollArea->setMinimumWidth(scrollAreaWidgetContents->sizeHint().width()
                                + scrollArea->verticalScrollBar()->sizeHint().width() + 2 * scrollArea->frameWidth());
}

DeviceStatusTableView *YitKibMainWindow::getDeviceStatusTableView()
{
    return deviceStatusTableView;
}

PhysicalTriggerConfig &YitKibMainWindow::block()
{
    return config.commonConfig.kibCoreConfig;
}

void YitKibMainWindow::commitEdit()
{
    config.unify_config();
    emit configChanged(config);
}

void YitKibMainWindow::setConfig(const ConfigKey &key, const BaseDeviceAppConfig &cfg)
{
    if (config == cfg)
        return;
    ReadoutAppMainWindow::setConfig(key, cfg);
    const PhysicalTriggerConfig held = config.commonConfig.kibCoreConfig;
    ++updating;
    // Shown as held: a value beyond a box's range is marked, never a clamped value the boards do not get.
    spinBoxTrigDelay->showHeld(held.trigDelay);
    {
        const QSignalBlocker blocker(spinBoxMatchWin);
        spinBoxMatchWin->setMaximum(matchWinMaximumFor(held.trigDelay));
    }
    spinBoxMatchWin->showHeld(held.matchWin);
    spinBoxL0Extend->showHeld(held.l0Extend);
    groupBoxChWaveform->setChecked(held.chWaveformEn);
    radioButtonOscDelayed->setChecked(held.oscDelayed);
    radioButtonOscRaw->setChecked(!held.oscDelayed); // an exclusive pair: unchecking one alone does nothing
    spinBoxLatency->showHeld(held.latency);
    spinBoxReadPoints->showHeld(held.readPoints);
    *groupBoxCalibTrigger->config = held.calibTrigger;
    groupBoxCalibTrigger->checkBoxEn->setChecked(held.calibTrigger.enabled);
    groupBoxCalibTrigger->spinBoxCount->showHeld(held.calibTrigger.count);
    groupBoxCalibTrigger->spinBoxPeriod->showHeld(held.calibTrigger.period);
    groupBoxCalibTrigger->spinBoxOffset->showHeld(held.calibTrigger.offset);
    groupBoxCalibTrigger->updateTimeLabels();
    --updating;
    updateLabelMwDt(labelTrigDelayTime);
    updateLabelMwDt(labelMatchWinTime);
    updateLabelMwDt(labelL0ExtendTime);
    updateControlState();
}

void YitKibMainWindow::bringCalibPeriodIntoRange()
{
    if (configKey == -1 || updating)
        return;
    if (fsmState == FsmState::Preparing || fsmState == FsmState::Starting || fsmState == FsmState::Running
        || fsmState == FsmState::Stopping)
        return;
    CalibrationTriggerConfig &calib = block().calibTrigger;
    const quint32 shortest = quint32(groupBoxCalibTrigger->spinBoxPeriod->minimum());
    if (calib.period >= shortest)
        return;
    qInfo().noquote() << QStringLiteral("Calibration trigger period %1 is below the shortest the window offers; set to %2")
                             .arg(calib.period)
                             .arg(shortest);
    calib.period = shortest;
    groupBoxCalibTrigger->config->period = shortest;
    groupBoxCalibTrigger->updateTimeLabels();
    commitEdit();
}

void YitKibMainWindow::updateLabelMwDt(QObject *target) const
{
    const PhysicalTriggerConfig &held = config.commonConfig.kibCoreConfig;
    quint64 ticks = 0;
    if (target == labelMatchWinTime)
        ticks = held.matchWin;
    else if (target == labelTrigDelayTime)
        ticks = held.trigDelay;
    else if (target == labelL0ExtendTime)
        ticks = held.l0Extend;
    else
        return;
    static_cast<QLabel *>(target)->setText(hrTime(ticks * 8));
}

void YitKibMainWindow::on_spinBoxMatchWin_valueChanged(int mw)
{
    if (updating)
        return;
    block().matchWin = quint16(mw);
    commitEdit();
    updateLabelMwDt(labelMatchWinTime);
}

int YitKibMainWindow::matchWinMaximumFor(quint16 trigDelay)
{
    return qMax(int(trigDelay), int(PhysicalTriggerConfig().matchWin));
}

void YitKibMainWindow::on_spinBoxTrigDelay_valueChanged(int delay)
{
    spinBoxMatchWin->setMaximum(matchWinMaximumFor(quint16(delay)));
    if (updating)
        return;
    block().trigDelay = quint16(delay);
    commitEdit();
    updateLabelMwDt(labelTrigDelayTime);
}

void YitKibMainWindow::on_spinBoxL0Extend_valueChanged(int extend)
{
    if (updating)
        return;
    block().l0Extend = quint16(extend);
    commitEdit();
    updateLabelMwDt(labelL0ExtendTime);
}

void YitKibMainWindow::on_radioButtonOscDelayed_toggled(bool checked)
{
    if (updating)
        return;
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
    chModel->sendDataChanged({});
    actionReset_DravnetDump->setEnabled(editable);
    actionSend_soft_reset->setEnabled(editable);
    deviceStatusTableView->setControlEnabled(editable);
    for (QWidget *editor : std::initializer_list<QWidget *>{groupBoxMW_TD, groupBoxL0Extend, groupBoxChWaveform,
                                                            groupBoxAuxCh, widgetSpill})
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
    groupBoxL0Extend->setVisible(showExperts);
    scrollAreaWidgetContents->setEnabled(showExperts);
    chModel->showExperts = showExperts;
    chModel->sendDataChanged({});
}

void YitKibMainWindow::saveAppGuiSettings(QSettings &settings) const
{
    settings.beginGroup(QStringLiteral("MW"));
    settings.setValue(QStringLiteral("showExperts"), actionShow_experts_settings->isChecked());
    settings.endGroup();
}

void YitKibMainWindow::loadAppGuiSettings(const QSettings &settings)
{
    const bool showExperts = settings.value(QStringLiteral("MW/showExperts"), false).toBool();
    actionShow_experts_settings->setChecked(showExperts);
    on_actionShow_experts_settings_toggled(showExperts);
}

void YitKibMainWindow::deviceStatusUpdated(const YitKibStatus &status)
{
    widgetSpill->setSpillStatus(status.spillStatus);
}
