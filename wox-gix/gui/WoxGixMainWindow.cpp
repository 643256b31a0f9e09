/*
 * Turns the operator's clicks and edits into signals and shows the held configuration and the run
 * state. An edit of the AND/OR selector leaves as a changed copy through configChanged, while the
 * held configuration waits for setConfig. Start and Stop end in performLocalStart and
 * performLocalStop when the window's checks allow it. updateControlState derives from the run
 * state whether the two trigger trees accept edits.
 */
#include "WoxGixMainWindow.h"

#include "GixTtlIoDialog.h"
#include "config/WoxGixConfigRules.h"
#include "gui/Gix16Sfp/Gix16SfpModel.h"
#include "gui/Gix16Sfp/Gix16SfpWidget.h"
#include "gui/Gix40Lvds/Gix40LvdsModel.h"
#include "gui/Gix40Lvds/Gix40LvdsWidget.h"
#include "ui_WoxGixMainWindow.h"

#include <lib-common/Globals.h>

#include <QDebug>
#include <QSettings>

WoxGixMainWindow::WoxGixMainWindow(QWidget *parent)
    : ReadoutAppMainWindow(parent), ttlIoDialog(nullptr), ui(new Ui::WoxGixMainWindow)
{
    // The window is the dialog's QObject parent and deletes it, so the destructor has only ui to
    // free.
    ttlIoDialog = new GixTtlIoDialog(this);
    // setupUi creates the form's widgets, so each use of one has to come after it. It also
    // connects the on_... slots by name: renaming a form object or such a slot drops the link
    // without a compile error.
    ui->setupUi(this);
    ui->pushButtonStart->hide();
    ui->pushButtonStop->hide();
    setRunButtons(ui->pushButtonStart, ui->pushButtonStop);
    ui->labelTofTtlLogic->hide();
    ui->comboBoxTofTtlLogic->hide();
    setupMenu(ui->menuFile, ui->menuHelp, ui->menuOptions, ui->menuTools);

    connect(ui->actionPrint_FSM_inputs, &QAction::triggered, this, &ReadoutAppMainWindow::printFsmInputs);
    connect(ui->actionConfigure_GIX_TTL_IO, &QAction::triggered, ttlIoDialog, &QDialog::show);
    connect(ui->pushButtonResetCntLvds, &QPushButton::clicked, this, &WoxGixMainWindow::resetCntLvds);
    connect(ui->pushButtonResetCntSfp, &QPushButton::clicked, this, &WoxGixMainWindow::resetCntSfp);

    {
        // Filling the selector makes "AND" current: no edit of the configuration.
        const QSignalBlocker blocker(ui->comboBoxTofTtlLogic);
        // The data is the value of gixTofTtlLogicOr, false for AND and true for OR. The lookup and
        // the change slot both work on it, so the texts may change but the data may not.
        ui->comboBoxTofTtlLogic->addItem(QStringLiteral("AND"), QVariant(false));
        ui->comboBoxTofTtlLogic->addItem(QStringLiteral("OR"), QVariant(true));
    }
    updateComboBoxTofTtlLogic();
    updateControlState();
    // The form's 729 x 386 leave the two trees a row or two and a few columns.
    growToContents();
}

WoxGixMainWindow::~WoxGixMainWindow()
{
    delete ui;
}

Gix16SfpModel *WoxGixMainWindow::gix16SfpModel() const
{
    return ui->widget16Sfp->model();
}

Gix40LvdsModel *WoxGixMainWindow::gix40LvdsModel() const
{
    return ui->widget40Lvds->model();
}

DeviceStatusTableView *WoxGixMainWindow::getDeviceStatusTableView()
{
    return ui->deviceStatusTableView;
}

void WoxGixMainWindow::setConfig(const ConfigKey &config_key, const BaseDeviceAppConfig &newConfig)
{
    if (newConfig == config)
        return;
    // The base comes first because the selector is refreshed from the held config, not from
    // newConfig.
    ReadoutAppMainWindow::setConfig(config_key, newConfig);
    updateComboBoxTofTtlLogic();
    updateControlState();
}

void WoxGixMainWindow::updateComboBoxTofTtlLogic() const
{
    // A flag of true finds "OR" at index 1. If nothing matched, the -1 would clear the selection,
    // and the change slot ignores a negative index.
    const int item = ui->comboBoxTofTtlLogic->findData(QVariant(config.commonConfig.gixTofTtlLogicOr), Qt::UserRole,
                                                       Qt::MatchExactly);
    ui->comboBoxTofTtlLogic->setCurrentIndex(item);
}

void WoxGixMainWindow::updateControlState()
{
    if (!ui)
        return;
    // Start and Stop follow the window base (setRunButtons).
    const bool editing = Globals::instance().editAnyState || fsmState == FsmState::Error || fsmState == FsmState::Ready;
    // editing is true in Ready and Error, and in any other state only with editAnyState set. In
    // Preparing without that flag both trees are set to not editable.
    if (Gix16SfpModel *model = gix16SfpModel())
        model->setEditable(editing);
    if (Gix40LvdsModel *model = gix40LvdsModel())
        model->setEditable(editing);
}

void WoxGixMainWindow::on_pushButtonStart_clicked()
{
    // A start that acceptLocalStart turns down emits nothing.
    if (acceptLocalStart())
        emit performLocalStart();
}

void WoxGixMainWindow::on_pushButtonStop_clicked()
{
    // While remoteControlActive is set, a click on Stop has no effect.
    if (!remoteControlActive)
        emit performLocalStop();
}

void WoxGixMainWindow::on_actionShow_Start_Stop_button_toggled(bool showPb)
{
    ui->pushButtonStart->setVisible(showPb);
    ui->pushButtonStop->setVisible(showPb);
}

void WoxGixMainWindow::on_actionShow_TOF_TTL_logic_toggled(bool show)
{
    ui->labelTofTtlLogic->setVisible(show);
    ui->comboBoxTofTtlLogic->setVisible(show);
}

void WoxGixMainWindow::on_comboBoxTofTtlLogic_currentIndexChanged(int index)
{
    if (index < 0)
        return;
    // An edited copy: the held configuration and its key follow the commit coming back, so the
    // status bar names the key the edit was committed under.
    BaseDeviceAppConfig edited = config;
    if (WoxGixConfigRules::setTofTtlLogicOr(&edited, ui->comboBoxTofTtlLogic->itemData(index).toBool()))
        emit configChanged(edited);
}

void WoxGixMainWindow::saveAppGuiSettings(QSettings &settings) const
{
    // The group puts "MW/" before both keys, and loadAppGuiSettings reads them under these full
    // names. A key renamed here must be renamed there too.
    settings.beginGroup(QStringLiteral("MW"));
    settings.setValue(QStringLiteral("showStartStop"), ui->actionShow_Start_Stop_button->isChecked());
    settings.setValue(QStringLiteral("showTofTtlLogic"), ui->actionShow_TOF_TTL_logic->isChecked());
    settings.endGroup();
}

void WoxGixMainWindow::loadAppGuiSettings(const QSettings &settings)
{
    // settings is const and beginGroup is not a const method, hence the full keys. setChecked
    // emits toggled only when the check mark changes, and that signal runs the slot that shows or
    // hides the widgets.
    ui->actionShow_Start_Stop_button->setChecked(settings.value(QStringLiteral("MW/showStartStop"), false).toBool());
    ui->actionShow_TOF_TTL_logic->setChecked(settings.value(QStringLiteral("MW/showTofTtlLogic"), false).toBool());
}
