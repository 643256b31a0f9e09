// The framework's links of the window base, as the router's connect_MainWindow makes them.

#include "GuiTestWindow.h"

#include <qem-daq/config/ConfigurationManager.h>
#include <qem-daq/config/ReadoutAppConfigDispatcher.h>
#include <qem-daq/core/ReadoutAppCore.h>
#include <qem-daq/device/DravnetVuskDevGlobal.h>
#include <qem-daq/discovery/DeviceDispatcher.h>
#include <qem-daq/discovery/HostAddressMetaType.h>
#include <qem-daq/gui/dialogs/AdcSerDesCalDialog.h>
#include <qem-daq/gui/common/HeldValueSpinBox.h>
#include <qem-daq/gui/dialogs/DeviceStatusDialog.h>
#include <qem-daq/gui/models/DeviceStatusTableModel.h>
#include <qem-daq/router/ReadoutAppWindowWiring.h>
#include <qem-daq/rc/RemoteControlServer.h>
#include <qem-daq/rc/RunLogicController.h>
#include <qem-daq/router/ReadoutAppSignalRouter.h>

#include <QCheckBox>
#include <QLabel>
#include <QStatusBar>
#include <QSignalSpy>
#include <QtTest>

namespace {

const DeviceIndex a(0xD3, 0x61);

// Members are destroyed in reverse order, so the router goes first, while the window, core and
// dispatcher it points to still exist. Keep it declared last.
struct Wired
{
    // connectReadoutAppMainWindow links what the router holds at the moment of the call and skips
    // what is absent, so the dispatcher, core and window are all set before it.
    Wired()
    {
        window.onFsmStateChange(FsmState::Ready);
        router.configDispatcher = &dispatcher;
        router.setReadoutAppCore(&core); // also its board dispatcher and run-control server
        router.setReadoutAppMainWindow(&window);
        connectReadoutAppMainWindow(router);
    }
    ReadoutAppConfigDispatcher dispatcher;
    ReadoutAppCore core;
    GuiTestWindow window;
    ReadoutAppSignalRouter router;
};

} // namespace

class tst_ReadoutAppWindowWiring : public QObject
{
    Q_OBJECT

private slots:
    void configurationBothWays();
    void remoteControlFlag();
    void runLogicWidget();
    void statusTableRequests();
    void absentObjectsAreSkipped();
    void dumpWriteFailureReachesPeerAndStatusBar();
};

// Follows one configuration out and back: setConfig on the dispatcher must fill the window's copy,
// key and table, and an edit in the window's tree must end up in the dispatcher's cache.
void tst_ReadoutAppWindowWiring::configurationBothWays()
{
    Wired w;
    BaseDeviceAppConfig config;
    config.findDevice(a).enabled = true;
    config.findDevice(a).ovikCoreConfig.setNCh(4);
    w.dispatcher.setConfig(config);
    QCOMPARE(w.window.config, config);
    QCOMPARE(w.window.configKey, w.dispatcher.getConfigKey());
    // Board a is the one board in the configuration, hence one row.
    QCOMPARE(w.window.deviceStatusTableView->statusModel()->rowCount(), 1);

    // An edit in the window's tree reaches the dispatcher, which commits it.
    DeviceChModel *model = w.window.deviceChModel;
    // Row 2 under the board is channel 2, so unticking it clears bit 2, value 4. The expected mask
    // is all 64 bits but that one, although the board was set to 4 channels: bits above the
    // channel count stay set.
    QVERIFY(model->setData(model->index(2, DeviceChModel::EnabledColumn, model->boardIndex(a)), Qt::Unchecked,
                           Qt::CheckStateRole));
    QCOMPARE(w.dispatcher.getAppConfigCache().deviceConfigs.value(a).trigCtrlStatConfig.chTrigEnMask,
             ~quint64(0) & ~quint64(4));
    // The window's copy must equal the committed cache after its own edit too, not just after a
    // change made on the dispatcher's side.
    QCOMPARE(w.window.config, w.dispatcher.getAppConfigCache());
    // One connection per receiver and kind of change: a second one would deliver each change
    // twice.
    QCOMPARE(w.dispatcher.connectionCount(&w.window, QStringLiteral("AppConfig")), 1);
    QCOMPARE(w.dispatcher.connectionCount(w.window.configurationManager, QStringLiteral("ConfigIndexName")), 1);
}

// The core's and the server's signals are emitted by hand, so the links are tested without a
// remote peer.
void tst_ReadoutAppWindowWiring::remoteControlFlag()
{
    Wired w;
    // The start button has to be enabled first, or finding it disabled under remote control would
    // prove nothing.
    w.window.onFsmStateChange(FsmState::Ready);
    QVERIFY(w.window.pushButtonStart->isEnabled());
    emit w.core.remoteControlActiveChanged(true);
    QVERIFY(w.window.remoteControlActive);
    QVERIFY(!w.window.pushButtonStart->isEnabled());
    emit w.core.remoteControlActiveChanged(false);
    QVERIFY(w.window.pushButtonStart->isEnabled());

    // The flag was cleared just above, so finding it set again below shows that a status record
    // alone, connected and with auxFlag, raises it.
    RemoteControlServerStatus status;
    status.connected = true;
    status.auxFlag = true;
    status.hostAddress = QHostAddress(QStringLiteral("10.1.2.3"));
    emit w.core.remoteControlServer->statusUpdated(status);
    QCOMPARE(w.window.remoteStatus, status);
    QVERIFY(w.window.remoteControlActive);
}

// The widget must work on the core's own run logic controller, show what the dispatcher announces
// and send its edits back to the dispatcher.
void tst_ReadoutAppWindowWiring::runLogicWidget()
{
    Wired w;
    RunLogicWidget *widget = w.window.runLogicWidget;
    QCOMPARE(widget->controller(), w.core.runLogicController);
    RunLogicConfig config;
    config.countLimitEn = 1;
    config.countLimit = 77;
    w.dispatcher.setRunLogicConfig(config);
    QCOMPARE(widget->runLogicConfig(), config);
    QCOMPARE(widget->countLimitSpinBox()->value(), 77);

    // One tick changes one field: the count limit of 77 received before must still be in the
    // record the dispatcher holds afterwards, so the widget's edit does not reset the rest.
    widget->timeLimitCheckBox()->setChecked(true);
    QCOMPARE(w.dispatcher.getAppConfigCache().commonConfig.runLogicConfig.timeLimitEn, quint8(1));
    QCOMPARE(w.dispatcher.getAppConfigCache().commonConfig.runLogicConfig.countLimit, quint32(77));
}

void tst_ReadoutAppWindowWiring::statusTableRequests()
{
    Wired w;
    BaseDeviceAppConfig config;
    config.findDevice(a).enabled = true;
    w.dispatcher.setConfig(config);
    DeviceStatusTableViewFancy *view = w.window.deviceStatusTableView;
    // Making the row current is enough for the calibration dialog to take over the board; the
    // status dialog opens on the triggered action.
    view->setCurrentIndex(view->model()->index(0, 0));
    QCOMPARE(w.window.adcSerDesCalDialog->deviceIndex(), a);
    view->statusAction()->trigger();
    QVERIFY(w.window.deviceStatusDialog->isVisible());
    QCOMPARE(w.window.deviceStatusDialog->index(), a);

    LldpInfoCache cache;
    LldpInfo info;
    info.index = a;
    info.hostAddress = QHostAddress(QHostAddress::LocalHost);
    info.port = 0;
    cache.insert(a, info);
    DeviceDispatcher *devices = w.core.deviceDispatcher;
    devices->lldpCacheUpdated(cache); // announces at once and once more after the queued join
    QSignalSpy addresses(devices, &DeviceDispatcher::setHostAddress);
    // The result of this wait is left unchecked, as it just lets the queued announcement pass.
    // Clearing the spy and then seeing 100 ms of silence ensures that the address caught later
    // comes from the reconnect action.
    addresses.wait(200);
    addresses.clear();
    QVERIFY(!addresses.wait(100)); // quiet until asked
    view->reconnectAction()->trigger();
    QVERIFY(addresses.wait(1000));
    QCOMPARE(addresses.first().at(0).value<DeviceIndex>(), a);

    // The table's family columns follow the kinds the program admits.
    QVERIFY(!view->isColumnHidden(DeviceStatusTableModel::RunColumn));
    // The filter now admits kind 0xE6 alone. Connecting a second time applies it to the table,
    // which hides the run column that was visible before.
    w.router.setDeviceIdFilter({0xE6});
    connectReadoutAppMainWindow(w.router);
    QVERIFY(view->isColumnHidden(DeviceStatusTableModel::RunColumn));
}

// Covers start-up in any state of completeness: a router without a window, then one with a window
// and nothing to link it to. The window must keep its initial key of -1 and get no database.
void tst_ReadoutAppWindowWiring::absentObjectsAreSkipped()
{
    ReadoutAppSignalRouter empty;
    connectReadoutAppMainWindow(empty); // no window: nothing
    GuiTestWindow window;
    empty.setReadoutAppMainWindow(&window);
    connectReadoutAppMainWindow(empty); // no dispatcher, core or server
    QCOMPARE(window.configKey, ConfigKey(-1));
    QVERIFY(!window.configurationManager->configDb());
}

// A board's dump file that cannot be written: the peer hears it as a run warning of the run held,
// and the status bar shows it beside the store's warning.
void tst_ReadoutAppWindowWiring::dumpWriteFailureReachesPeerAndStatusBar()
{
    // QSignalSpy stores arguments as QVariant, so the run id type has to be registered before the
    // spy on runWarningToRc can record it.
    qRegisterMetaType<RcRunId>();
    Wired w;
    // Set before the dump failure, so that the last check can tell whether the newer warning
    // displaced this one.
    w.window.setStoreWarning(QStringLiteral("Read-only store: changes are not kept"));
    ModularDeviceStatus status;
    // Declared after w and status, the companion is destroyed before the router it is connected to
    // and the status record it was given.
    DravnetVuskDevGlobal companion(nullptr, status);
    w.router.connect_device(&companion, nullptr);
    // The failure signal carries just a board and a text, so the run id that reaches the peer has
    // to come from the core.
    w.core.runId.runIndex = QStringLiteral("run-7");
    QSignalSpy toPeer(&w.core, &BaseAppCore::runWarningToRc);
    const QString text = QStringLiteral("Dump file /d/x.qdd of board D3:61 cannot be written (No space left on device): "
                                        "4000 bytes in 4 blocks lost so far");
    emit companion.dumpWriteFailed(a, text);
    QCOMPARE(toPeer.count(), 1);
    QCOMPARE(toPeer.first().at(0).value<RcRunId>().runIndex, QStringLiteral("run-7"));
    QCOMPARE(toPeer.first().at(1).toString(), text);
    // Each warning may sit on a label of its own, so the tool tips of all labels in the status bar
    // are joined and searched together.
    QStringList shown;
    for (const QLabel *label : w.window.statusBar()->findChildren<QLabel *>())
        shown << label->toolTip();
    const QString all = shown.join('\n');
    QVERIFY2(all.contains(text) && all.contains(QStringLiteral("Read-only store")), qPrintable(all));
}

QTEST_MAIN(tst_ReadoutAppWindowWiring)
#include "tst_ReadoutAppWindowWiring.moc"
