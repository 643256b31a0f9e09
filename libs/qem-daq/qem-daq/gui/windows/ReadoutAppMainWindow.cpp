/*
 * Keeps the window's copy of the run state, the configuration, the remote control status and the
 * warnings, and turns them into what the operator sees and may use. New state is stored first and
 * the display is refreshed from it afterwards: the status bar by updateStatusBar(), the controls
 * by applyControlState(), which works from controlPermissions(). Board reports feed the status
 * views and the record of modules that decides which menu actions show. Sparse edits go the other
 * way: they leave as configChanged and come back through setConfig(). A close during a run becomes
 * a quit request instead.
 */
#include "ReadoutAppMainWindow.h"

#include <QDebug>

#include <qem-daq/gui/common/LockedEditorLook.h>
#include <qem-daq/gui/dialogs/AdcSerDesCalDialog.h>
#include <qem-daq/gui/dialogs/ConfigurationManagerDialog.h>
#include <qem-daq/gui/dialogs/DeviceStatusDialog.h>
#include <qem-daq/gui/models/DeviceStatusTableView.h>
#include <qem-daq/gui/dialogs/DiscoverDialog.h>
#include <qem-daq/gui/dialogs/SparseDialog.h>

#include <lib-common/Globals.h>
#include <qem-daq/core/QuitRequest.h>
#include <qem-daq/config/ConfigurationManager.h>

#include <QAbstractButton>
#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMetaMethod>
#include <QStatusBar>
#include <QVBoxLayout>

ReadoutAppMainWindow::ReadoutAppMainWindow(QWidget *parent)
    : PnpBaseMainWindow(parent), configurationManager(new ConfigurationManager(this)),
      configurationManagerDialog(new ConfigurationManagerDialog(configurationManager, this)),
      deviceStatusDialog(new DeviceStatusDialog(this)), adcSerDesCalDialog(new AdcSerDesCalDialog(this)),
      sparseDialog(new SparseDialog(this))
{
    connect(sparseDialog, &SparseDialog::sparseParamsChanged, this, &ReadoutAppMainWindow::sparseParamsEdited);
    // The run locks editors by disabling them; they must look it in every window and dialog.
    applyLockedEditorLook();
    updateStatusBar();
    // Not applyControlState(): that also calls updateControlState(), and an override in a derived
    // class could not run yet from this constructor.
    applyFrameworkControls();
}

ReadoutAppMainWindow::~ReadoutAppMainWindow() = default;

void ReadoutAppMainWindow::setupMenu(QMenu *menuFile, QMenu *menuHelp, QMenu *menuOptions, QMenu *menuTools)
{
    // This one pointer stands for all four entries below, so a second call adds none of them
    // again.
    if (menuTools && !actionConfigurationManager) {
        actionConfigurationManager = menuTools->addAction(tr("Configuration manager..."), this,
                                                          &ReadoutAppMainWindow::showConfigurationManager);
        actionConfigurationManager->setObjectName(QStringLiteral("actionConfigurationManagerDialog"));
        // Opens on the board selected in the program's table; without a table or a valid selection
        // the dialog stays on the board it showed last.
        actionDeviceStatus = menuTools->addAction(tr("Device status..."), this, [this] {
            const DeviceStatusTableView *view = getDeviceStatusTableView();
            showDeviceStatus(view && view->currentDeviceIndex().isValid() ? view->currentDeviceIndex()
                                                                           : deviceStatusDialog->index());
        });
        actionDeviceStatus->setObjectName(QStringLiteral("actionDeviceStatusDialog"));
        actionAdcSerDesCal = menuTools->addAction(tr("ADC deserializer calibration..."), this,
                                                  &ReadoutAppMainWindow::showAdcSerDesCalDialog);
        actionAdcSerDesCal->setObjectName(QStringLiteral("actionAdcSerDesCalDialog"));
        actionSparse = menuTools->addAction(tr("Sparse readout..."), this, &ReadoutAppMainWindow::showSparseDialog);
        actionSparse->setObjectName(QStringLiteral("actionSparseDialog"));
        // Offered only to a program that handles the request or shows the markers.
        connect(menuTools, &QMenu::aboutToShow, this, [this] {
            // Asked each time the menu opens, because a handler or a marker display may be
            // connected long after setupMenu() has run.
            actionAdcSerDesCal->setVisible(adcSerDesCalDialog->hasCalibrationHandler());
            actionSparse->setVisible(sparseDialog->hasMarkerDisplay());
        });
    }
    if (menuOptions && !actionShowRunLogic) {
        // Belongs to the window and not yet to a menu, so it exists and can be switched even where
        // no menu offers it.
        actionShowRunLogic = new QAction(tr("Show run logic"), this);
        actionShowRunLogic->setObjectName(QStringLiteral("actionShowRunLogic"));
        actionShowRunLogic->setCheckable(true);
        connect(actionShowRunLogic, &QAction::toggled, this, &ReadoutAppMainWindow::showRunLogicChanged);
        // Joins the menu once something takes the switch; the other programs' menus stay as they are.
        connect(menuOptions, &QMenu::aboutToShow, this, [this, menuOptions] {
            // The first test keeps the entry from being added again at each opening; once in the
            // menu it stays there.
            if (!menuOptions->actions().contains(actionShowRunLogic)
                && isSignalConnected(QMetaMethod::fromSignal(&ReadoutAppMainWindow::showRunLogicChanged)))
                menuOptions->addAction(actionShowRunLogic);
        });
    }
    // A program's form may bring its own "Print FSM inputs"; the window offers it once.
    if (menuTools && !actionPrintFsmInputs && actionsNamed(tr("Print FSM inputs")).isEmpty()) {
        actionPrintFsmInputs = menuTools->addAction(tr("Print FSM inputs"), this, &ReadoutAppMainWindow::printFsmInputs);
        actionPrintFsmInputs->setObjectName(QStringLiteral("actionFrameworkPrintFsmInputs"));
    }
    PnpBaseMainWindow::setupMenu(menuFile, menuHelp, menuOptions, menuTools);
}

DeviceStatusTableView *ReadoutAppMainWindow::getDeviceStatusTableView()
{
    // A window without a board table keeps this default, so callers have to test the result for
    // null.
    return nullptr;
}

void ReadoutAppMainWindow::updateControlState() {}

ControlPermissions ReadoutAppMainWindow::controlPermissions() const
{
    // Worked out anew at each call and not cached: a caller must store the changed state first and
    // then apply the controls, or they follow the old state.
    return controlPermissionsFor(fsmState, remoteControlActive, Globals::instance().editAnyState);
}

void ReadoutAppMainWindow::setConfig(const ConfigKey &key, const BaseDeviceAppConfig &newConfig)
{
    // Taken before config is overwritten, since the boards that drop out can only be found by
    // comparing the two sets.
    const QSet<DeviceIndex> before = config.getDeviceIndexEnabledMap().getEnabled();
    config = newConfig;
    configKey = key;
    const DeviceIndexEnabledMap list = config.getDeviceIndexEnabledMap();
    // With A and B enabled before and B and C after, this holds A alone. C needs nothing here: its
    // modules are entered with its first connected status.
    const QSet<DeviceIndex> gone = before - list.getEnabled();
    for (const DeviceIndex &index : gone) {
        deviceStatusDialog->removeDevice(index);
        m_boardModules.remove(index);
    }
    // Actions that only the dropped boards' modules called for disappear now, as no later status
    // would remove them.
    if (!gone.isEmpty())
        updateModuleActions();
    sparseDialog->setSparseParams(config.commonConfig.sparseParams);
    if (DeviceStatusTableView *view = getDeviceStatusTableView())
        emit view->setDeviceList(list);
    updateStatusBar();
    // The permissions do not depend on the configuration; the call lets updateControlState() react
    // to the new one.
    applyControlState();
}

void ReadoutAppMainWindow::setCommittedKey(const ConfigKey &key)
{
    // Changes the key alone: config stays as it is, and the status bar needs no refresh because
    // its text does not use the key.
    configKey = key;
}

void ReadoutAppMainWindow::setHeldVersion(const QString &version)
{
    m_heldVersion = version;
    updateStatusBar();
}

void ReadoutAppMainWindow::onFsmStateChange(const FsmState &state)
{
    fsmState = state;
    updateStatusBar();
    applyControlState();
}

void ReadoutAppMainWindow::onRemoteStatusUpdated(const RemoteControlServerStatus &status)
{
    remoteStatus = status;
    // Stored status first, then the flag. The call returns early when the flag is unchanged, so
    // the status bar is refreshed once more below for a peer that connected, left or changed its
    // address.
    setRemoteControlActive(status.isActive());
    updateStatusBar();
}

void ReadoutAppMainWindow::setRemoteControlActive(bool active)
{
    if (active == remoteControlActive)
        return;
    remoteControlActive = active;
    updateStatusBar();
    applyControlState();
}

void ReadoutAppMainWindow::setConfigSelection(const ConfigIndexName &selection)
{
    m_configName = selection.configName.name();
    updateStatusBar();
}

void ReadoutAppMainWindow::setStoreWarning(const QString &warning)
{
    // Each source of warnings has a member of its own, so an empty text clears that one and leaves
    // the others standing in the line.
    m_storeWarning = warning;
    updateStatusBar();
}

void ReadoutAppMainWindow::setCalibrationStoreWarning(const QString &warning)
{
    m_calibrationStoreWarning = warning;
    updateStatusBar();
}

void ReadoutAppMainWindow::setVersionWarning(const QString &warning)
{
    m_versionWarning = warning;
    updateStatusBar();
}

void ReadoutAppMainWindow::setDataLossWarning(const QString &warning)
{
    m_dataLossWarning = warning;
    updateStatusBar();
}

void ReadoutAppMainWindow::setConfigWarning(const QString &warning)
{
    m_configWarning = warning;
    updateStatusBar();
}

void ReadoutAppMainWindow::setStatus(const ModularDeviceStatus &status)
{
    if (!status.index.isValid())
        return;
    if (DeviceStatusTableView *view = getDeviceStatusTableView())
        view->setStatus(status);
    // The table and the dialog take every valid status, also from boards that are disconnected or
    // disabled; only the module record below is stricter.
    deviceStatusDialog->setStatus(status);
    // A board that loses its connection keeps the modules it last reported, so its menu actions do
    // not vanish with the link. setConfig() removes them once the board is no longer enabled.
    if (!status.connected || !config.getDeviceIndexEnabledMap().getEnabled().contains(status.index))
        return;
    QSet<quint32> modules;
    for (const SdbDevice &device : status.sdbData.devices)
        modules.insert(device.product.deviceId);
    // Spares the walk over all actions when a report brings nothing new. A board not yet recorded
    // counts as an empty set, so a first report without modules changes nothing either.
    if (m_boardModules.value(status.index) == modules)
        return;
    m_boardModules.insert(status.index, modules);
    updateModuleActions();
}

void ReadoutAppMainWindow::updateModuleActions()
{
    // An action is shown if any recorded board has one of the modules it lists. With boards
    // reporting {1, 2} and {2, 3}, an action listing 3 shows until the second board is dropped,
    // while one listing 2 stays.
    QSet<quint32> present;
    for (const QSet<quint32> &modules : qAsConst(m_boardModules))
        present |= modules;
    for (QAction *action : findChildren<QAction *>()) {
        // Actions without this property are not tied to a module and keep the visibility they
        // have.
        const QVariantList ids = action->property("sdb_list").toList();
        if (ids.isEmpty())
            continue;
        bool listed = false;
        for (const QVariant &id : ids)
            listed = listed || present.contains(id.toUInt());
        action->setVisible(listed);
    }
}

void ReadoutAppMainWindow::showDeviceStatus(const DeviceIndex &index)
{
    deviceStatusDialog->setIndex(index);
    deviceStatusDialog->show();
    deviceStatusDialog->raise();
}

void ReadoutAppMainWindow::showConfigurationManager()
{
    // The dialog lives as long as the window, so it is refreshed before each opening.
    configurationManagerDialog->refresh();
    configurationManagerDialog->show();
    configurationManagerDialog->raise();
}

void ReadoutAppMainWindow::showAdcSerDesCalDialog()
{
    adcSerDesCalDialog->show();
    adcSerDesCalDialog->raise();
}

void ReadoutAppMainWindow::showSparseDialog()
{
    sparseDialog->show();
    sparseDialog->raise();
}

void ReadoutAppMainWindow::sparseParamsEdited(const SparseParams &params)
{
    // Works on a copy: the window's own config stays unchanged until setConfig() brings the new
    // one.
    BaseDeviceAppConfig edited = config;
    edited.commonConfig.sparseParams = params;
    // Every board takes the parameters, enabled or not, so that they agree with the common ones.
    for (ModularDeviceConfig &board : edited.deviceConfigs)
        board.sparseParams = params;
    // Parameters that all boards and the common part already have stop here, so filling in the
    // dialog from such a configuration cannot start a round of changes.
    if (edited == config)
        return;
    emit configChanged(edited);
}

void ReadoutAppMainWindow::setRunButtons(QAbstractButton *start, QAbstractButton *stop)
{
    m_startButton = start;
    m_stopButton = stop;
    // Forgets what was applied to any earlier buttons, so that the comparison in applyRunButtons()
    // starts afresh for these.
    m_runButtonsApplied = ControlPermissions();
    // applyRunButtons() does nothing unless both buttons are given, so a button passed without its
    // partner stays disabled.
    if (start)
        start->setEnabled(false);
    if (stop)
        stop->setEnabled(false);
    applyRunButtons(controlPermissions());
}

void ReadoutAppMainWindow::applyRunButtons(const ControlPermissions &permissions)
{
    if (!m_startButton || !m_stopButton)
        return;
    const bool inRun = fsmState == FsmState::Preparing || fsmState == FsmState::Starting
        || fsmState == FsmState::Running || fsmState == FsmState::Stopping;
    // True for a single call, the first one after the state has left the four run states. Going
    // from Running to Stopping does not count.
    const bool runEnded = m_inRun && !inRun;
    m_inRun = inRun;
    // A button that is disabled while it holds the focus would hand it to the next control (the
    // run logic's "Time limit", say): it gives it up to no one instead.
    for (QAbstractButton *button : {m_startButton.data(), m_stopButton.data()}) {
        // Has to come before the setEnabled() calls below, because Qt moves the focus on within
        // them.
        const bool enabled = button == m_startButton ? permissions.start : permissions.stop;
        if (!enabled && focusWidget() == button)
            button->clearFocus();
    }
    // The old permissions tell a button that has just been released from one that was enabled all
    // along. Focus moves only at that change, so later calls do not pull it back from where the
    // operator put it.
    const ControlPermissions before = m_runButtonsApplied;
    m_runButtonsApplied = permissions;
    m_startButton->setEnabled(permissions.start);
    m_stopButton->setEnabled(permissions.stop);

    QWidget *focus = focusWidget();
    // Not taken from an editor that stays open during the run (--edit-any-state).
    if (permissions.stop && !before.stop && (!focus || focus == m_startButton) && m_stopButton->isVisibleTo(this)) {
        // When start is withdrawn and stop granted in one call, the loop above has cleared the
        // focus from Start, so it is null here and passes to Stop.
        m_stopButton->setFocus(Qt::OtherFocusReason);
    } else if (permissions.start && !before.start && runEnded && (!focus || focus == m_stopButton)
               && m_startButton->isVisibleTo(this)) {
        // runEnded keeps Start from taking the focus when it is released for another reason, such
        // as a change of remoteControlActive with no run before it.
        m_startButton->setFocus(Qt::OtherFocusReason);
    }
}

void ReadoutAppMainWindow::applyControlState()
{
    // A guarded pointer, because updateControlState() runs program code that may delete the
    // widget.
    const QPointer<QWidget> before = focusWidget();
    applyFrameworkControls();
    // Comes after the framework's own controls, so what the program sets here is not overwritten
    // in the same pass.
    updateControlState();
    // Qt hands the focus of a control that gets locked to the next one in the chain (a run-logic
    // check box, say), where a later key would change the run: that control gives it up again.
    QWidget *now = focusWidget();
    // Only a focus that moved because its control was disabled is cleared. The run buttons are
    // exempt, since applyRunButtons() gives them the focus on purpose.
    if (before && !before->isEnabled() && now && now != before && now != m_startButton && now != m_stopButton)
        now->clearFocus();
}

void ReadoutAppMainWindow::applyFrameworkControls()
{
    // One answer serves all controls, so they cannot disagree within a change. The dialogs are set
    // while hidden too and therefore open in the right state.
    const ControlPermissions permissions = controlPermissions();
    applyRunButtons(permissions);
    sparseDialog->setEditable(permissions.edit);
    discoverDialog->setEditable(permissions.edit);
    configurationManagerDialog->setEditable(permissions.edit);
    adcSerDesCalDialog->setCalibrationEnabled(permissions.calibrate);
}

void ReadoutAppMainWindow::ensureStatusLabels()
{
    // A form may replace the status bar after the constructor has filled it. The labels then go
    // with the old bar or hang on the wrong parent, and are built anew.
    if (m_statusArea && m_statusArea->parentWidget() == statusBar() && m_stateLabel && m_remoteLabel && m_configLabel
        && m_storeLabel)
        return;
    // Takes any labels left in the area with it; their guarded pointers turn null and are filled
    // again below.
    delete m_statusArea.data();
    // The warning takes a line of its own, the whole width, and wraps where the window is narrower
    // than it: it is read whole at any width the window takes. A permanent widget, so that a
    // temporary message never hides it; a program's own permanent labels follow it.
    m_statusArea = new QWidget(this);
    m_statusArea->setObjectName(QStringLiteral("statusArea"));
    auto *lines = new QVBoxLayout(m_statusArea);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    auto *fixed = new QHBoxLayout;
    fixed->setContentsMargins(0, 0, 0, 0);
    fixed->addStretch(1);
    // Goes through the addresses of the members, so that the loop fills the members themselves.
    for (QPointer<QLabel> *label : {&m_storeLabel, &m_stateLabel, &m_remoteLabel, &m_configLabel}) {
        *label = new QLabel(m_statusArea);
        (*label)->setContentsMargins(6, 0, 6, 0);
        (*label)->setTextFormat(Qt::PlainText);
        if (*label != m_storeLabel)
            fixed->addWidget(*label);
    }
    m_storeLabel->setObjectName(QStringLiteral("storeWarningLabel"));
    m_configLabel->setObjectName(QStringLiteral("configurationLabel"));
    m_storeLabel->setWordWrap(true);
    m_storeLabel->hide();
    // Styled once: a style sheet set again repolishes the label at every commit.
    m_storeLabel->setStyleSheet(QStringLiteral("color: #b00020; font-weight: bold;"));
    lines->addWidget(m_storeLabel);
    lines->addLayout(fixed);
    // Makes the status bar the parent of the area, which the test at the top relies on; without
    // that the labels would be rebuilt at every refresh.
    statusBar()->addPermanentWidget(m_statusArea, 1);
}

QString ReadoutAppMainWindow::warningText() const
{
    // The order is fixed, whichever warning came first. A store warning "A" and a version warning
    // "B" give "A; B"; with none the result is empty, and that hides the line.
    QStringList warnings;
    for (const QString &text :
         {m_storeWarning, m_calibrationStoreWarning, m_versionWarning, m_dataLossWarning, m_configWarning})
        if (!text.isEmpty())
            warnings.append(text);
    return warnings.join(QStringLiteral("; "));
}

void ReadoutAppMainWindow::updateStatusBar()
{
    // Needed at every refresh and not just the first, since the status bar may have been replaced
    // since.
    ensureStatusLabels();
    m_stateLabel->setText(tr("State: %1").arg(fsmStateToString(fsmState)));
    QString remote;
    if (!remoteStatus.connected)
        remote = tr("Remote: no peer");
    else
        remote = tr("Remote: %1:%2%3")
                     .arg(remoteStatus.hostAddress.toString())
                     .arg(remoteStatus.peerPort())
                     .arg(remoteControlActive ? tr(" (in control)") : tr(" (not allowed)"));
    m_remoteLabel->setText(remote);
    m_configLabel->setText(
        configurationText(m_configName, m_heldVersion, config.getDeviceIndexEnabledMap().getEnabled().size()));
    const QString warning = warningText();
    // Setting the same text again would lay out the wrapped label for nothing.
    if (m_storeLabel->text() != warning) {
        m_storeLabel->setText(warning);
        m_storeLabel->setToolTip(warning);
    }
    m_storeLabel->setVisible(!warning.isEmpty());
}

QString ReadoutAppMainWindow::configurationText(const QString &name, const QString &version, int enabledBoards)
{
    // The version wins over the name, and the name over "not loaded": version "v3" with one board
    // gives "Configuration 'v3', 1 board enabled". Both texts go into one arg() call, so a percent
    // sign in a name is not taken for a placeholder.
    const QString boards = enabledBoards == 1 ? tr("1 board enabled") : tr("%1 boards enabled").arg(enabledBoards);
    if (!version.isEmpty())
        return tr("Configuration '%1', %2").arg(version, boards);
    if (name.isEmpty())
        return tr("Configuration (not loaded), %1").arg(boards);
    return tr("Configuration '%1' (not stored), %2").arg(name, boards);
}

void ReadoutAppMainWindow::closeEvent(QCloseEvent *event)
{
    QuitRequest *quit = QuitRequest::instance();
    const bool taking = fsmState == FsmState::Preparing || fsmState == FsmState::Starting || fsmState == FsmState::Running;
    // Stopping is busy but not taking: the quit still waits for the run to end, yet the operator
    // is not asked about a run that is already being stopped. A configuration marked as a run
    // counts as busy whatever the state.
    const bool busy = taking || fsmState == FsmState::Stopping || config.isRun();
    if (quit->isFinishing() || !busy) {
        // The base saves the window settings, so they are written only when the window really
        // closes.
        PnpBaseMainWindow::closeEvent(event);
        return;
    }
    // The window closes once the core has stopped the run (QuitRequest::finish).
    event->ignore();
    // Closing again while a request is pending neither asks nor requests a second time.
    if (quit->isPending() || (taking && !confirmQuitDuringRun()))
        return;
    quit->request();
}

bool ReadoutAppMainWindow::confirmQuitDuringRun()
{
    // No is the default button, so a hasty Enter does not end the run.
    const auto answer = QMessageBox::question(this, tr("Quit"), tr("A run is in progress. Stop the run and quit?"),
                                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    return answer == QMessageBox::Yes;
}

bool ReadoutAppMainWindow::acceptLocalStart() const
{
    // Refused without a message while the remote side is in control; a missing board is logged
    // below. One enabled board is enough.
    if (remoteControlActive)
        return false;
    for (const ModularDeviceConfig &board : qAsConst(config.deviceConfigs))
        if (board.enabled)
            return true;
    qWarning().noquote() << QStringLiteral("There is no enabled device");
    return false;
}
