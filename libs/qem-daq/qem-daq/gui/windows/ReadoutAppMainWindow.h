#pragma once
// Window base of the readout programs. It holds the window's copy of the application configuration
// (`config`, kept by setConfig), the last run state (`fsmState`) and whether a run-control peer is
// in charge (`remoteControlActive`), and calls updateControlState() after every change of them. It
// owns the framework's dialogs (configuration manager, device status, ADC deserializer calibration,
// sparse readout, and the discovery dialog of its base) and feeds the program's status table
// (setStatus). The entries "ADC deserializer calibration...", "Sparse readout..." and "Show run
// logic" are offered only to a program that connects what they emit. An action of the window that
// carries the dynamic property "sdb_list" (module product ids) is shown exactly while an enabled
// board's self-description lists one of those modules. Start and Stop, once given (setRunButtons),
// follow the run state with the focus; locked editors look locked (applyLockedEditorLook).

#include <qem-daq/gui/common/ControlPermissions.h>
#include "PnpBaseMainWindow.h"

#include <lib-common/BaseDeviceAppConfig.h>
#include <lib-common/ConfigBlocks.h>
#include <QMap>
#include <lib-common/ConfigIndexName.h>
#include <QPointer>
#include <QSet>
#include <lib-common/ModularDeviceStatus.h>
#include <lib-common/ConfigKey.h>
#include <qem-daq/fsm/FsmState.h>
#include <qem-daq/rc/RemoteControlServerStatus.h>

class AdcSerDesCalDialog;
class QAbstractButton;
class ConfigurationManager;
class ConfigurationManagerDialog;
class DeviceStatusDialog;
class DeviceStatusTableView;
class QLabel;
class SparseDialog;

class ReadoutAppMainWindow : public PnpBaseMainWindow
{
    Q_OBJECT

public:
    explicit ReadoutAppMainWindow(QWidget *parent = nullptr);
    ~ReadoutAppMainWindow() override;

    // Adds "Configuration manager...", "Device status...", "ADC deserializer calibration...",
    // "Sparse readout..." and, unless the window already has one, "Print FSM inputs" to Tools,
    // "Show run logic" to Options (once something takes it); then the base's entries.
    void setupMenu(QMenu *menuFile, QMenu *menuHelp, QMenu *menuOptions, QMenu *menuTools) override;

    // The program's board status table; null when it has none.
    virtual DeviceStatusTableView *getDeviceStatusTableView();
    // The program's reaction to a change of config, fsmState or remoteControlActive; empty here.
    virtual void updateControlState();

    // What the run state and the remote-control flag allow now (with Globals.editAnyState).
    ControlPermissions controlPermissions() const;
    // "Configuration 'default/4', 1 board enabled", as the status bar shows it: the version held as
    // `--print-config NAME/KEY` finds it (`version`), else the selected name with "(not stored)".
    static QString configurationText(const QString &name, const QString &version, int enabledBoards);
    // Whether a click on the program's Start may start a run: not while a run-control peer is in
    // charge, and not without an enabled board ("There is no enabled device" is logged then).
    bool acceptLocalStart() const;
    // The program's Start and Stop: the window base enables them by controlPermissions() and moves
    // the focus with the run, to Stop at its start and back to Start at its end, so that a key
    // typed later never lands on the control that follows a disabled button.
    void setRunButtons(QAbstractButton *start, QAbstractButton *stop);

    BaseDeviceAppConfig config;
    ConfigKey configKey = -1;
    FsmState fsmState = FsmState::NotReady;
    bool remoteControlActive = false;
    RemoteControlServerStatus remoteStatus;

    ConfigurationManager *configurationManager;
    ConfigurationManagerDialog *configurationManagerDialog;
    DeviceStatusDialog *deviceStatusDialog;
    AdcSerDesCalDialog *adcSerDesCalDialog;
    SparseDialog *sparseDialog;

    QAction *actionConfigurationManager = nullptr;
    QAction *actionDeviceStatus = nullptr;
    QAction *actionAdcSerDesCal = nullptr;
    QAction *actionPrintFsmInputs = nullptr;
    QAction *actionSparse = nullptr;
    QAction *actionShowRunLogic = nullptr;

public slots:
    // Keeps the configuration and hands the enabled set to the status table.
    virtual void setConfig(const ConfigKey &key, const BaseDeviceAppConfig &newConfig);
    virtual void onFsmStateChange(const FsmState &state);
    virtual void onRemoteStatusUpdated(const RemoteControlServerStatus &status);
    void setRemoteControlActive(bool active);
    // The key of every commit (configKey): a program's setConfig returns early on a document equal
    // to the one held (the window's own edit coming back), yet it is a new commit.
    void setCommittedKey(const ConfigKey &key);
    // The stored version held, as the store names it (AbstractConfigDb::heldVersion), in the
    // status bar; empty when it is not kept in the file.
    void setHeldVersion(const QString &version);
    // The selected configuration, named in the status bar.
    void setConfigSelection(const ConfigIndexName &selection);
    // What the configuration store reports (a read-only, damaged or in-memory store, a version not
    // stored), on a line of the status bar of its own, above the configuration; empty clears it.
    void setStoreWarning(const QString &warning);
    // A calibration record not stored, likewise.
    void setCalibrationStoreWarning(const QString &warning);
    // That the configuration shown is not the newest stored one (a newer version cannot be read),
    // likewise, until the store clears it.
    void setVersionWarning(const QString &warning);
    // Board data that is not kept (a dump file not written), shown with the store's warning.
    void setDataLossWarning(const QString &warning);
    // What a board family's rule changed in the configuration (a board switched off), likewise.
    void setConfigWarning(const QString &warning);
    // One board's status, to the status table and the device status dialog.
    virtual void setStatus(const ModularDeviceStatus &status);
    void showDeviceStatus(const DeviceIndex &index);
    void showConfigurationManager();
    void showAdcSerDesCalDialog();
    void showSparseDialog();

signals:
    // The window's edit of the whole configuration (to the configuration dispatcher).
    void configChanged(const BaseDeviceAppConfig &config) const;
    void printFsmInputs() const;
    // The operator's "Show run logic" (Options).
    void showRunLogicChanged(bool show) const;

protected:
    // During a run the window asks first and hands the quit to the core, which stops the run and
    // then closes the window; otherwise it closes at once.
    void closeEvent(QCloseEvent *event) override;
    // "Stop the run and quit?"; true to go on.
    virtual bool confirmQuitDuringRun();

private:
    // The framework's own controls: dialogs that edit the configuration or start a calibration.
    void applyFrameworkControls();
    void applyRunButtons(const ControlPermissions &permissions);
    // applyFrameworkControls() and the program's updateControlState(), the focus kept off the
    // controls it would fall to from a locked one.
    void applyControlState();
    // The sparse dialog's edit, written into the common configuration and every board.
    void sparseParamsEdited(const SparseParams &params);
    // Shows the "sdb_list" actions whose modules an enabled board lists, hides the others.
    void updateModuleActions();
    void updateStatusBar();
    // A form that brings its own status bar replaces (and deletes) the one holding the labels:
    // they are made again on the current status bar.
    void ensureStatusLabels();
    // The warnings, whole, one after the other.
    QString warningText() const;

    QMap<DeviceIndex, QSet<quint32>> m_boardModules; // module product ids by enabled board
    QPointer<QLabel> m_stateLabel;
    QPointer<QLabel> m_remoteLabel;
    QPointer<QLabel> m_configLabel;
    QPointer<QLabel> m_storeLabel;
    QPointer<QWidget> m_statusArea; // the warning's line above the line of the other labels
    QString m_configName;
    QString m_heldVersion;
    QString m_storeWarning;
    QString m_calibrationStoreWarning;
    QString m_versionWarning;
    QString m_dataLossWarning;
    QString m_configWarning;
    QPointer<QAbstractButton> m_startButton;
    QPointer<QAbstractButton> m_stopButton;
    ControlPermissions m_runButtonsApplied;
    bool m_inRun = false; // the state was one of a run when the buttons were last applied
};
