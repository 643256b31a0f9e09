/*
 * Builds the main window and connects the trigger-logic form with the configuration dispatcher in
 * both directions, so that edits go out and changes come back. A new configuration passes through
 * the window base and then updateControlState, which opens or locks the channel tree for editing.
 * One menu action decides whether Start and Stop are visible, and its state is kept in the GUI
 * settings.
 */
#include "WoxKibMainWindow.h"

#include "WoxKibChModel.h"
#include <qem-daq/gui/blocks/RunLogicWidget.h>
#include <qem-daq/gui/blocks/TrigCtrlStatWidget.h>
#include "WoxKibChWidget.h"
#include "WoxKibLogicForm.h"
#include "config/WoxKibConfigDispatcher.h"
#include "ui_WoxKibMainWindow.h"

#include <lib-common/Globals.h>
#include <qem-daq/gui/dialogs/Ek24TtlIoDialog.h>
#include <qem-daq/gui/blocks/Ek24TtlIoWidget.h>

#include <QSettings>

namespace {
// Must match the group "MW" and the key "showStartStop" that saveAppGuiSettings writes, or the
// saved choice is not found.
const QString ShowStartStopKey = QStringLiteral("MW/showStartStop");
}

WoxKibMainWindow::WoxKibMainWindow(QWidget *parent)
    : ReadoutAppMainWindow(parent), ttlIoDialog(new Ek24TtlIoDialog(this)), ui(new Ui::WoxKibMainWindow)
{
    ui->setupUi(this);
    ui->verticalLayoutLogicAndTrigger->setAlignment(Qt::AlignTop);
    // The counters tree is the main view: the logic panels keep the width they ask for.
    ui->widgetKibLogic->setSizePolicy(QSizePolicy::Maximum, ui->widgetKibLogic->sizePolicy().verticalPolicy());
    // Hidden here because setChecked emits toggled only on a change: an unchecked action restored
    // to false would never run the slot that hides them.
    ui->pushButtonStart->hide();
    ui->pushButtonStop->hide();
    setRunButtons(ui->pushButtonStart, ui->pushButtonStop);
    setupMenu(ui->menuFile, ui->menuHelp, ui->menuOptions, ui->menuTools);

    connect(ui->actionPrint_FSM_inputs, &QAction::triggered, this, &ReadoutAppMainWindow::printFsmInputs);
    connect(ui->actionConfigure_GIX_TTL_IO, &QAction::triggered, ttlIoDialog, &QWidget::show);
    connect(ui->pushButtonResetCntSfp, &QPushButton::clicked, this, &WoxKibMainWindow::resetCntSfp);

    WoxKibConfigDispatcher *dispatcher = WoxKibConfigDispatcher::instance();
    // These two connections form a loop, which ends at the form because it ignores a block equal
    // to its own.
    connect(dispatcher, &WoxKibConfigDispatcher::woxKibConfigChanged, ui->widgetKibLogic,
            &WoxKibLogicForm::setWoxKibConfig, Qt::UniqueConnection);
    connect(ui->widgetKibLogic, &WoxKibLogicForm::woxKibConfigChanged, dispatcher,
            &WoxKibConfigDispatcher::setWoxKibConfig, Qt::UniqueConnection);
    dispatcher->logConnection(ui->widgetKibLogic, QStringLiteral("WoxKibConfig"), QStringLiteral("<->"));

    // Needs setupUi to have run, since it reaches the channel widget. Called from a constructor,
    // it runs this class's version and not one overridden further down.
    updateControlState();
    ttlIoDialog->getTtlIoWidget()->setTrigInputNameMap([](int input) { return getWoxKibInputChName(input); });
    // The form's 780 px leave the counters panel a sliver beside the logic panels.
    growToContents();
}

WoxKibMainWindow::~WoxKibMainWindow()
{
    // Frees only the struct of pointers; the widgets are children of the window and go with it.
    delete ui;
}

QPushButton *WoxKibMainWindow::startButton() const { return ui->pushButtonStart; }
QPushButton *WoxKibMainWindow::stopButton() const { return ui->pushButtonStop; }
QAction *WoxKibMainWindow::showStartStopAction() const { return ui->actionShow_Start_Stop_button; }
QAction *WoxKibMainWindow::configureTtlAction() const { return ui->actionConfigure_GIX_TTL_IO; }
QAction *WoxKibMainWindow::printFsmInputsAction() const { return ui->actionPrint_FSM_inputs; }
RunLogicWidget *WoxKibMainWindow::runLogicWidget() const { return ui->runLogicWidget; }
TrigCtrlStatWidget *WoxKibMainWindow::trigCtrlStatWidget() const { return ui->trigCtrlStatWidget; }
WoxKibLogicForm *WoxKibMainWindow::logicForm() const { return ui->widgetKibLogic; }
WoxKibChWidget *WoxKibMainWindow::channelWidget() const { return ui->widgetKibCh; }

DeviceStatusTableView *WoxKibMainWindow::getDeviceStatusTableView()
{
    return ui->deviceStatusTableView;
}

void WoxKibMainWindow::setConfig(const ConfigKey &config_key, const BaseDeviceAppConfig &newConfig)
{
    if (newConfig == config)
        return;
    // The base goes first, so that the controls are set from the state it leaves.
    ReadoutAppMainWindow::setConfig(config_key, newConfig);
    updateControlState();
}

// Editing is open in the Error and Ready states; editAnyState opens it in the others too.
void WoxKibMainWindow::updateControlState()
{
    // Start and Stop follow the window base (setRunButtons).
    const bool editable =
        Globals::instance().editAnyState || fsmState == FsmState::Error || fsmState == FsmState::Ready;
    if (WoxKibChModel *model = ui->widgetKibCh->model())
        model->setEditable(editable);
}

void WoxKibMainWindow::on_pushButtonStart_clicked()
{
    if (acceptLocalStart())
        emit performLocalStart();
}

void WoxKibMainWindow::on_pushButtonStop_clicked()
{
    // A click on Stop is ignored while remote control is active.
    if (!remoteControlActive)
        emit performLocalStop();
}

void WoxKibMainWindow::on_actionShow_Start_Stop_button_toggled(bool showPb)
{
    ui->pushButtonStart->setVisible(showPb);
    ui->pushButtonStop->setVisible(showPb);
}

void WoxKibMainWindow::saveAppGuiSettings(QSettings &settings) const
{
    settings.beginGroup(QStringLiteral("MW"));
    settings.setValue(QStringLiteral("showStartStop"), ui->actionShow_Start_Stop_button->isChecked());
    settings.endGroup();
}

void WoxKibMainWindow::loadAppGuiSettings(const QSettings &settings)
{
    // The full key is used because beginGroup cannot be called on const settings. Without a saved
    // value the buttons stay hidden.
    ui->actionShow_Start_Stop_button->setChecked(settings.value(ShowStartStopKey, false).toBool());
}
