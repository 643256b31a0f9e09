// The board status table (model, plain and fancy view) and the device status dialog, fed the way
// the window feeds them.

#include "GuiTestWindow.h"

#include <qem-daq/gui/DeviceStatusDialog.h>
#include <qem-daq/gui/DeviceStatusTableModel.h>

#include <QAbstractItemModelTester>
#include <QAction>
#include <QSignalSpy>
#include <QTreeWidget>
#include <QtTest>

namespace {

// The two boards share the first index part and differ in the second alone, so a lookup that
// ignored the second part would mix them up and fail the comparisons below.
const DeviceIndex a(0xD3, 0x21);
const DeviceIndex b(0xD3, 0x22);

// Each board's index goes in twice, as the map key and inside the entry, so the two agree in every
// list built here.
DeviceIndexEnabledMap listOf(std::initializer_list<std::pair<DeviceIndex, bool>> boards)
{
    DeviceIndexEnabledMap list;
    for (const auto &[index, enabled] : boards)
        list.insert(index, DeviceIndexEnabled(index, enabled));
    return list;
}

// A disconnected status carries the same readings as a connected one. cellTexts relies on that: it
// reads temperature and firmware from a status whose connected flag is false.
ModularDeviceStatus statusOf(const DeviceIndex &index, bool connected)
{
    ModularDeviceStatus status;
    status.index = index;
    status.connected = connected;
    SensorsStatus sensors;
    // One decimal more than the table shows: the cell text expected in cellTexts is "fpga 45.3",
    // so the shortening is tested along with the name.
    sensors.temps.insert(QStringLiteral("fpga"), 45.31);
    status.sensors = sensors;
    status.sdbData.versionMajor = 2;
    status.sdbData.versionMinor = 7;
    // The dialog test looks for an evNumStatus entry in the tree, so this field has to be filled.
    status.evNumStatus = EvNumStatus{0, 1234};
    return status;
}

} // namespace

// Every slot builds its own view or window, so no board list or status passes from one test to the
// next and the order of the slots does not matter.
class tst_DeviceStatusTable : public QObject
{
    Q_OBJECT

private slots:
    void rowsAreEnabledBoards();
    void cellTexts();
    void fancyControls();
    void windowFeedsTableAndDialog();
};

void tst_DeviceStatusTable::rowsAreEnabledBoards()
{
    DeviceStatusTableView view;
    DeviceStatusTableModel *model = view.statusModel();
    // The tester listens to the model and checks its signals and indexes at each change of rows,
    // reporting a breach as a test failure. It is declared after the view, so it is destroyed
    // before the model it watches.
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // setDeviceList is a signal of the view used as an input. The row count is read straight after
    // the emit, with no pass through the event loop, so the model has to take the list during the
    // emit.
    emit view.setDeviceList(listOf({{a, true}, {b, false}}));
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(model->deviceIndexAt(0), a);

    view.setStatus(statusOf(b, true)); // no row: dropped
    QVERIFY(!model->hasStatus(b));
    // Board b now gets row 1 and shows "No status". The status sent while it was disabled was
    // dropped, not kept for the day the board is enabled.
    emit view.setDeviceList(listOf({{a, true}, {b, true}}));
    QCOMPARE(model->data(model->index(1, DeviceStatusTableModel::StateColumn)).toString(), QStringLiteral("No status"));

    view.setStatus(statusOf(a, true));
    QCOMPARE(model->data(model->index(0, DeviceStatusTableModel::StateColumn)).toString(), QStringLiteral("Connected"));
    // A board that leaves the enabled set forgets its status.
    emit view.setDeviceList(listOf({{b, true}}));
    // Board a has to come back before the check. While it has no row, a missing status would not
    // show whether the old one was forgotten or merely hidden.
    emit view.setDeviceList(listOf({{a, true}, {b, true}}));
    QVERIFY(!model->hasStatus(a));
    view.setStatus(ModularDeviceStatus()); // null index: ignored
    QCOMPARE(model->rowCount(), 2);
}

void tst_DeviceStatusTable::cellTexts()
{
    const ModularDeviceStatus status = statusOf(a, false);
    QCOMPARE(DeviceStatusTableModel::stateText(&status), QStringLiteral("Disconnected"));
    // A null pointer means that no status has arrived, and its text differs from that of a board
    // that reported itself disconnected.
    QCOMPARE(DeviceStatusTableModel::stateText(nullptr), QStringLiteral("No status"));
    QCOMPARE(DeviceStatusTableModel::temperatureText(status), QStringLiteral("fpga 45.3"));
    QCOMPARE(DeviceStatusTableModel::firmwareText(status), QStringLiteral("2.7"));
    // A default status gives an empty text, not a made-up version number.
    QCOMPARE(DeviceStatusTableModel::firmwareText(ModularDeviceStatus()), QString());
    ModularDeviceStatus running = status;
    running.runStatistic = RunStatistic{RunStatistic::RunActive, {}};
    QCOMPARE(DeviceStatusTableModel::runText(running), QStringLiteral("running"));
    // The state is a set of flags, and RunActive is still set here. With both flags present the
    // finished text wins, so the order in which runText tests them matters.
    running.runStatistic->state |= RunStatistic::RunFinished;
    QCOMPARE(DeviceStatusTableModel::runText(running), QStringLiteral("finished"));
    QCOMPARE(DeviceStatusTableModel::runText(status), QString());
}

void tst_DeviceStatusTable::fancyControls()
{
    DeviceStatusTableViewFancy view;
    DeviceStatusTableModel *model = view.statusModel();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    emit view.setDeviceList(listOf({{a, true}, {b, true}}));
    view.setStatus(statusOf(a, true));
    QVERIFY(model->data(model->index(0, DeviceStatusTableModel::StateColumn), Qt::BackgroundRole).isValid());

    QSignalSpy current(&view, &DeviceStatusTableView::currentDeviceIndexChanged);
    QSignalSpy reconnect(&view, &DeviceStatusTableViewFancy::reconnectRequested);
    QSignalSpy details(&view, &DeviceStatusTableView::deviceStatusRequested);
    QVERIFY(!view.reconnectAction()->isEnabled()); // nothing selected
    // Row 1 is board b, which has sent no status. Reconnecting therefore depends on a selected row
    // and on the control permission, not on a status being there.
    view.setCurrentIndex(model->index(1, 0));
    QCOMPARE(current.count(), 1);
    QCOMPARE(view.currentDeviceIndex(), b);
    view.reconnectAction()->trigger();
    QCOMPARE(reconnect.count(), 1);
    // takeFirst also empties the spy, so the later count of 0 means that no new request came after
    // the controls were locked.
    QCOMPARE(reconnect.takeFirst().at(0).value<DeviceIndex>(), b);

    view.setControlEnabled(false);
    QVERIFY(!view.reconnectAction()->isEnabled());
    // Triggering a disabled QAction does nothing, so the lock holds for calls from code as well as
    // for clicks.
    view.reconnectAction()->trigger();
    QCOMPARE(reconnect.count(), 0);
    view.statusAction()->trigger(); // looking stays possible
    QCOMPARE(details.count(), 1);
    QCOMPARE(details.takeFirst().at(0).value<DeviceIndex>(), b);
}

void tst_DeviceStatusTable::windowFeedsTableAndDialog()
{
    GuiTestWindow window;
    // The spy is connected before setConfig, so an announcement made while the configuration is
    // being taken would be counted.
    QSignalSpy sent(&window, &ReadoutAppMainWindow::configChanged);
    BaseDeviceAppConfig config;
    config.findDevice(a).enabled = true;
    config.findDevice(b).enabled = false;
    window.setConfig(5, config);
    QCOMPARE(window.configKey, 5);
    QCOMPARE(sent.count(), 0); // taking a configuration announces nothing
    DeviceStatusTableModel *model = window.deviceStatusTableView->statusModel();
    QCOMPARE(model->rowCount(), 1);

    window.setStatus(statusOf(a, true));
    QCOMPARE(model->data(model->index(0, DeviceStatusTableModel::StateColumn)).toString(), QStringLiteral("Connected"));
    QCOMPARE(sent.count(), 0);

    window.showDeviceStatus(a);
    QCOMPARE(window.deviceStatusDialog->index(), a);
    QTreeWidget *tree = window.deviceStatusDialog->treeWidget();
    QVERIFY(!tree->findItems(QStringLiteral("evNumStatus"), Qt::MatchExactly).isEmpty());
    // findItems without the recursive flag searches the top-level items by their first column; the
    // value stands in column 1. The size is compared first because first() on an empty list is
    // invalid.
    const auto connected = tree->findItems(QStringLiteral("connected"), Qt::MatchExactly);
    QCOMPARE(connected.size(), 1);
    QCOMPARE(connected.first()->text(1), QStringLiteral("true"));

    // The dialog already shows board a, so the new status has to reach it without another
    // showDeviceStatus. The item is looked up again, since a tree that is refilled would leave the
    // earlier pointer dangling.
    window.setStatus(statusOf(a, false));
    QCOMPARE(tree->findItems(QStringLiteral("connected"), Qt::MatchExactly).first()->text(1), QStringLiteral("false"));
    // The board disabled: its status goes from the dialog as well.
    config.findDevice(a).enabled = false;
    window.setConfig(6, config);
    QCOMPARE(model->rowCount(), 0);
    QVERIFY(tree->findItems(QStringLiteral("connected"), Qt::MatchExactly).isEmpty());
}

QTEST_MAIN(tst_DeviceStatusTable)
#include "tst_DeviceStatusTable.moc"
