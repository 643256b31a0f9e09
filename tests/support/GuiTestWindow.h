/*
 * Builds a small ReadoutAppMainWindow whose parts are public, so that a test can drive them and
 * read them back. Configurations and statuses go to the base class first, then to the channel
 * model and the tree, while edits in the model come back out through configChanged.
 * updateControlState turns the permissions and the machine's state into enabled or disabled
 * widgets. Counters and the recorded settings groups show which overrides ran.
 */
#pragma once
// A program window in miniature for the window-base tests: Start/Stop, an editor group, the
// framework's status table, device tree and run-logic widget, and the four menus given to
// setupMenu. Its updateControlState follows the framework's permissions the way the programs do.

#include <qem-daq/gui/models/DeviceChModel.h>
#include <qem-daq/gui/models/DeviceChTreeView.h>
#include <qem-daq/gui/models/DeviceStatusTableViewFancy.h>
#include <qem-daq/gui/windows/ReadoutAppMainWindow.h>
#include <qem-daq/gui/blocks/RunLogicWidget.h>

#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QVBoxLayout>

class GuiTestWindow : public ReadoutAppMainWindow
{
public:
    // The widgets and menus must exist before setupMenu, setRunButtons and updateControlState are
    // called, as these calls use them. With withOwnPrintAction the window brings its own print
    // action, already in the Debug menu when setupMenu runs; that menu is not passed to setupMenu.
    explicit GuiTestWindow(bool withOwnPrintAction = false)
    {
        setObjectName(QStringLiteral("GuiTestWindow"));
        setWindowTitle(QStringLiteral("qem-daq window test"));
        auto *central = new QWidget(this);
        pushButtonStart = new QPushButton(QStringLiteral("Start"), central);
        pushButtonStop = new QPushButton(QStringLiteral("Stop"), central);
        groupBoxEditors = new QGroupBox(QStringLiteral("Readout Setup"), central);
        spinBoxLatency = new QSpinBox(groupBoxEditors);
        auto *editorLayout = new QHBoxLayout(groupBoxEditors);
        editorLayout->addWidget(spinBoxLatency);
        runLogicWidget = new RunLogicWidget(central);
        deviceStatusTableView = new DeviceStatusTableViewFancy(central);
        deviceChModel = new DeviceChModel(this);
        deviceTreeView = new DeviceChTreeView(central);
        deviceTreeView->setTreeModel(deviceChModel);

        // Made without a parent: addLayout further down hands each nested layout to the one around
        // it, which then owns it.
        auto *buttons = new QVBoxLayout;
        buttons->addWidget(pushButtonStart);
        buttons->addWidget(pushButtonStop);
        buttons->addStretch(1);
        auto *top = new QHBoxLayout;
        top->addLayout(buttons);
        top->addWidget(deviceStatusTableView, 1);
        auto *bottom = new QHBoxLayout;
        bottom->addWidget(deviceTreeView, 1);
        auto *side = new QVBoxLayout;
        side->addWidget(groupBoxEditors);
        auto *runLogic = new QGroupBox(QStringLiteral("Run Logic"), central);
        (new QVBoxLayout(runLogic))->addWidget(runLogicWidget);
        side->addWidget(runLogic);
        side->addStretch(1);
        bottom->addLayout(side);
        auto *layout = new QVBoxLayout(central);
        // Equal stretch factors share the spare height evenly between the upper and lower rows.
        layout->addLayout(top, 1);
        layout->addLayout(bottom, 1);
        setCentralWidget(central);

        menuFile = menuBar()->addMenu(QStringLiteral("&File"));
        menuOptions = menuBar()->addMenu(QStringLiteral("Options"));
        menuTools = menuBar()->addMenu(QStringLiteral("Tools"));
        menuDebug = menuBar()->addMenu(QStringLiteral("Debug"));
        menuHelp = menuBar()->addMenu(QStringLiteral("&Help"));
        if (withOwnPrintAction) {
            ownPrintAction = menuDebug->addAction(QStringLiteral("Print FSM inputs"));
            QObject::connect(ownPrintAction, &QAction::triggered, this, &ReadoutAppMainWindow::printFsmInputs);
        }
        setupMenu(menuFile, menuHelp, menuOptions, menuTools);
        QObject::connect(deviceChModel, &DeviceChModel::configChanged, this, &ReadoutAppMainWindow::configChanged);
        resize(900, 560);
        setRunButtons(pushButtonStart, pushButtonStop);
        // A virtual call from this constructor reaches the override below, so updateCount is at
        // least 1 once the window is built; tests should compare against a count read after
        // construction.
        updateControlState();
    }

    DeviceStatusTableView *getDeviceStatusTableView() override { return deviceStatusTableView; }

    void setConfig(const ConfigKey &key, const BaseDeviceAppConfig &newConfig) override
    {
        // An equal configuration stops here even when it comes under another key: the base class,
        // model and tree then see nothing of the call.
        if (newConfig == config)
            return;
        ReadoutAppMainWindow::setConfig(key, newConfig);
        deviceChModel->setConfig(key, newConfig);
        deviceTreeView->setDeviceList(newConfig.getDeviceIndexEnabledMap());
    }

    void setStatus(const ModularDeviceStatus &status) override
    {
        ReadoutAppMainWindow::setStatus(status);
        deviceChModel->deviceStatusUpdated(status);
        deviceTreeView->deviceStatusUpdated(status);
    }

    void updateControlState() override
    {
        ++updateCount;
        const ControlPermissions permissions = controlPermissions();
        groupBoxEditors->setEnabled(permissions.edit);
        deviceChModel->setEnabled(permissions.edit);
        // Goes by the state itself and not by the permissions: the table's controls are on in
        // Ready and Error and off in every other state.
        deviceStatusTableView->setControlEnabled(fsmState == FsmState::Ready || fsmState == FsmState::Error);
    }

    void saveAppGuiSettings(QSettings &settings) const override
    {
        // Records the group the caller has open. The keys below are relative to it: with group "A"
        // the latency is stored as "A/Test/latency".
        savedGroup = settings.group();
        settings.setValue(QStringLiteral("Test/latency"), spinBoxLatency->value());
        deviceTreeView->saveAppGuiSettings(settings);
    }

    void loadAppGuiSettings(const QSettings &settings) override
    {
        ++loadCount;
        loadedGroup = settings.group();
        // A missing key gives 8. The spin box keeps its default range of 0 to 99, so a stored 120
        // would show as 99.
        spinBoxLatency->setValue(settings.value(QStringLiteral("Test/latency"), 8).toInt());
        deviceTreeView->loadAppGuiSettings(settings);
    }

    // Plain pointers without a delete: the widgets, model and menus belong to their Qt parents and
    // go with the window.
    QPushButton *pushButtonStart;
    QPushButton *pushButtonStop;
    QGroupBox *groupBoxEditors;
    QSpinBox *spinBoxLatency;
    RunLogicWidget *runLogicWidget;
    DeviceStatusTableViewFancy *deviceStatusTableView;
    DeviceChModel *deviceChModel;
    DeviceChTreeView *deviceTreeView;
    QMenu *menuFile;
    QMenu *menuOptions;
    QMenu *menuTools;
    QMenu *menuDebug;
    QMenu *menuHelp;
    // Stays null unless the constructor was asked for the action.
    QAction *ownPrintAction = nullptr;
    int updateCount = 0;
    int loadCount = 0;
    // The placeholder tells "never loaded" from a load at the top level, where the group is an
    // empty string.
    QString loadedGroup = QStringLiteral("(not loaded)");
    // Mutable because saveAppGuiSettings is const and still has to record its group.
    mutable QString savedGroup = QStringLiteral("(not saved)");
};
