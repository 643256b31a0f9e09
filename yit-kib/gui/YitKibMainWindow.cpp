#include "YitKibMainWindow.h"

#include "CalibrationTriggerWidget.h"
#include "YitKibCountersDialog.h"
#include "YitKibDeviceChModel.h"
#include "YitKibDeviceChTableView.h"

#include <lib-common/Globals.h>
#include <qem-daq/gui/models/DeviceStatusTableViewFancy.h>
#include <qem-daq/gui/blocks/RcTrigControlWidget.h>
#include <qem-daq/gui/blocks/SpillControlWidget.h>
#include <qem-daq/gui/common/HeldValueSpinBox.h>
#include <qem-daq/gui/common/hrTime.h>

#include <QAction>
#include <QCheckBox>
#include <QDebug>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSpacerItem>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {

template <class L>
L *makeLayout(QWidget *owner, const char *name)
{
    auto *l = owner ? new L(owner) : new L;
    l->setObjectName(QString::fromLatin1(name));
    l->setSpacing(6);
    if (owner)
        l->setContentsMargins(11, 11, 11, 11);
    return l;
}

HeldValueSpinBox *spinBox(QWidget *parent, const char *name, int minimum, int maximum, bool grouped)
{
    auto *box = new HeldValueSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(minimum, maximum);
    box->setGroupSeparatorShown(grouped);
    return box;
}

QLabel *label(QWidget *parent, const char *name, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

QGroupBox *groupBox(QWidget *parent, const char *name, const QString &title)
{
    auto *box = new QGroupBox(title, parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

QAction *action(QObject *parent, const char *name, const QString &text)
{
    auto *a = new QAction(text, parent);
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

} // namespace

YitKibMainWindow::YitKibMainWindow()
    : ReadoutAppMainWindow(nullptr), chModel(new YitKibDeviceChModel(this)), countersDialog(new YitKibCountersDialog(this))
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

YitKibMainWindow::~YitKibMainWindow() = default;

void YitKibMainWindow::setupForm()
{
    setObjectName(QStringLiteral("YitKibMainWindow"));
    // Named as the other programs' windows are, so that the desktop shows which program it is.
    setWindowTitle(QStringLiteral("qem-yit-kib"));
    resize(1089, 901);
    auto *centralWidget = new QWidget(this);
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    auto *verticalLayout = makeLayout<QVBoxLayout>(centralWidget, "verticalLayout");

    // Start/Stop and the status table.
    auto *horizontalLayoutTop = makeLayout<QHBoxLayout>(nullptr, "horizontalLayoutTop");
    auto *verticalLayout_2 = makeLayout<QVBoxLayout>(nullptr, "verticalLayout_2");
    pushButtonStart = new QPushButton(tr("Start"), centralWidget);
    pushButtonStart->setObjectName(QStringLiteral("pushButtonStart"));
    pushButtonStop = new QPushButton(tr("Stop"), centralWidget);
    pushButtonStop->setObjectName(QStringLiteral("pushButtonStop"));
    pushButtonStop->setEnabled(false);
    verticalLayout_2->addWidget(pushButtonStart);
    verticalLayout_2->addWidget(pushButtonStop);
    horizontalLayoutTop->addLayout(verticalLayout_2);
    deviceStatusTableView = new DeviceStatusTableViewFancy(centralWidget);
    deviceStatusTableView->setObjectName(QStringLiteral("deviceStatusTableView"));
    deviceStatusTableView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    horizontalLayoutTop->addWidget(deviceStatusTableView);
    verticalLayout->addLayout(horizontalLayoutTop);

    // The settings column and the channel table.
    auto *horizontalLayout = makeLayout<QHBoxLayout>(nullptr, "horizontalLayout");
    scrollArea = new QScrollArea(centralWidget);
    scrollArea->setObjectName(QStringLiteral("scrollArea"));
    scrollArea->setWidgetResizable(true);
    scrollArea->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Expanding);
    // The column is taller than the window: with its scroll bar counted in the width it needs, the
    // settings are not cut at the right (nor given a horizontal scroll bar).
    scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scrollAreaWidgetContents = new QWidget;
    scrollAreaWidgetContents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    scrollAreaWidgetContents->setGeometry(0, 0, 257, 633);
    auto *verticalLayout_5 = makeLayout<QVBoxLayout>(scrollAreaWidgetContents, "verticalLayout_5");
    auto *verticalLayout_3 = makeLayout<QVBoxLayout>(nullptr, "verticalLayout_3");
    QWidget *column = scrollAreaWidgetContents;

    groupBoxMW_TD = groupBox(column, "groupBoxMW_TD", QString());
    auto *gridLayout = makeLayout<QGridLayout>(groupBoxMW_TD, "gridLayout");
    spinBoxTrigDelay = spinBox(groupBoxMW_TD, "spinBoxTrigDelay", 0, 65535, true);
    labelTrigDelayTime = label(groupBoxMW_TD, "labelTrigDelayTime", QStringLiteral("-"));
    spinBoxMatchWin = spinBox(groupBoxMW_TD, "spinBoxMatchWin", 0, 65535, true);
    labelMatchWinTime = label(groupBoxMW_TD, "labelMatchWinTime", QStringLiteral("-"));
    gridLayout->addWidget(label(groupBoxMW_TD, "labelTrigDelay", tr("Trig. delay")), 0, 0);
    gridLayout->addWidget(spinBoxTrigDelay, 0, 1);
    gridLayout->addWidget(labelTrigDelayTime, 0, 2);
    gridLayout->addWidget(label(groupBoxMW_TD, "labelMatchWin", tr("Match win")), 1, 0);
    gridLayout->addWidget(spinBoxMatchWin, 1, 1);
    gridLayout->addWidget(labelMatchWinTime, 1, 2);
    verticalLayout_3->addWidget(groupBoxMW_TD);

    groupBoxL0Extend = groupBox(column, "groupBoxL0Extend", QString());
    auto *horizontalLayout_6 = makeLayout<QHBoxLayout>(groupBoxL0Extend, "horizontalLayout_6");
    spinBoxL0Extend = spinBox(groupBoxL0Extend, "spinBoxL0Extend", 0, 65535, true);
    labelL0ExtendTime = label(groupBoxL0Extend, "labelL0ExtendTime", QStringLiteral("-"));
    horizontalLayout_6->addWidget(label(groupBoxL0Extend, "labelL0Extend", tr("L0 extend")));
    horizontalLayout_6->addWidget(spinBoxL0Extend);
    horizontalLayout_6->addWidget(labelL0ExtendTime);
    verticalLayout_3->addWidget(groupBoxL0Extend);

    groupBoxChWaveform = groupBox(column, "groupBoxChWaveform", tr("Ch. waveform"));
    groupBoxChWaveform->setCheckable(true);
    auto *horizontalLayout_3 = makeLayout<QHBoxLayout>(groupBoxChWaveform, "horizontalLayout_3");
    auto *verticalLayout_6 = makeLayout<QVBoxLayout>(nullptr, "verticalLayout_6");
    auto *horizontalLayout_5 = makeLayout<QHBoxLayout>(nullptr, "horizontalLayout_5");
    radioButtonOscRaw = new QRadioButton(tr("Raw data"), groupBoxChWaveform);
    radioButtonOscRaw->setObjectName(QStringLiteral("radioButtonOscRaw"));
    radioButtonOscRaw->setChecked(true);
    radioButtonOscDelayed = new QRadioButton(tr("Delayed"), groupBoxChWaveform);
    radioButtonOscDelayed->setObjectName(QStringLiteral("radioButtonOscDelayed"));
    horizontalLayout_5->addWidget(radioButtonOscRaw);
    horizontalLayout_5->addWidget(radioButtonOscDelayed);
    auto *horizontalLayout_4 = makeLayout<QHBoxLayout>(nullptr, "horizontalLayout_4");
    spinBoxLatency = spinBox(groupBoxChWaveform, "spinBoxLatency", 2, 127, false);
    spinBoxReadPoints = spinBox(groupBoxChWaveform, "spinBoxReadPoints", 2, 127, false);
    horizontalLayout_4->addWidget(label(groupBoxChWaveform, "labelChWfLat", tr("Lat")));
    horizontalLayout_4->addWidget(spinBoxLatency);
    horizontalLayout_4->addWidget(label(groupBoxChWaveform, "labelChWfPoints", tr("Read")));
    horizontalLayout_4->addWidget(spinBoxReadPoints);
    verticalLayout_6->addLayout(horizontalLayout_5);
    verticalLayout_6->addLayout(horizontalLayout_4);
    horizontalLayout_3->addLayout(verticalLayout_6);
    horizontalLayout_3->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout_3->addWidget(groupBoxChWaveform);

    groupBoxAuxCh = groupBox(column, "groupBoxAuxCh", tr("Auxilary signals"));
    auto *verticalLayout_4 = makeLayout<QVBoxLayout>(groupBoxAuxCh, "verticalLayout_4");
    groupBoxCalibTrigger = new CalibrationTriggerWidget(groupBoxAuxCh);
    groupBoxCalibTrigger->setObjectName(QStringLiteral("groupBoxCalibTrigger"));
    widgetTrig = new RcTrigControlWidget(groupBoxAuxCh);
    widgetTrig->setObjectName(QStringLiteral("widgetTrig"));
    widgetTrig->setBaseSize(0, 50);
    verticalLayout_4->addWidget(groupBoxCalibTrigger);
    verticalLayout_4->addWidget(widgetTrig);
    verticalLayout_3->addWidget(groupBoxAuxCh);

    widgetSpill = new SpillControlWidget(column);
    widgetSpill->setObjectName(QStringLiteral("widgetSpill"));
    verticalLayout_3->addWidget(widgetSpill);
    verticalLayout_3->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    verticalLayout_5->addLayout(verticalLayout_3);
    scrollArea->setWidget(scrollAreaWidgetContents);
    // However narrow the window, the column keeps the width its settings need (the window scrolls).
    scrollArea->setMinimumWidth(scrollAreaWidgetContents->sizeHint().width()
                                + scrollArea->verticalScrollBar()->sizeHint().width() + 2 * scrollArea->frameWidth());
    horizontalLayout->addWidget(scrollArea);

    kibTableView = new YitKibDeviceChTableView(centralWidget);
    kibTableView->setObjectName(QStringLiteral("kibTableView"));
    QSizePolicy tablePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    tablePolicy.setHorizontalStretch(1);
    kibTableView->setSizePolicy(tablePolicy);
    horizontalLayout->addWidget(kibTableView);
    verticalLayout->addLayout(horizontalLayout);
    setCentralWidget(centralWidget);

    // Menus and actions.
    auto *bar = new QMenuBar(this);
    bar->setObjectName(QStringLiteral("menuBar"));
    menuFile = bar->addMenu(tr("File"));
    menuFile->setObjectName(QStringLiteral("menuFile"));
    menuOptions = bar->addMenu(tr("Options"));
    menuOptions->setObjectName(QStringLiteral("menuOptions"));
    menuTools = bar->addMenu(tr("Tools"));
    menuTools->setObjectName(QStringLiteral("menuTools"));
    menuHelp = bar->addMenu(tr("Help"));
    menuHelp->setObjectName(QStringLiteral("menuHelp"));
    setMenuBar(bar);
    auto *status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("statusBar"));
    setStatusBar(status);

    actionShow_experts_settings = action(this, "actionShow_experts_settings", tr("Show expert's settings"));
    actionShow_experts_settings->setCheckable(true);
    actionPrint_FSM_inputs = action(this, "actionPrint_FSM_inputs", tr("Print FSM inputs"));
    actionCounters_dialog = action(this, "actionCounters_dialog", tr("Counters dialog"));
    actionReset_DravnetDump = action(this, "actionReset_DravnetDump", tr("Reset DravnetDump"));
    actionSend_soft_reset = action(this, "actionSend_soft_reset", tr("Send soft reset"));
    actionSend_soft_clear = action(this, "actionSend_soft_clear", tr("Send soft clear (stat clear)"));
    menuOptions->addAction(actionShow_experts_settings);
    menuTools->addSeparator();
    menuTools->addAction(actionPrint_FSM_inputs);
    menuTools->addAction(actionCounters_dialog);
    menuTools->addSeparator();
    menuTools->addAction(actionReset_DravnetDump);
    menuTools->addAction(actionSend_soft_reset);
    menuTools->addAction(actionSend_soft_clear);
    menuHelp->addSeparator();

    QMetaObject::connectSlotsByName(this);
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
