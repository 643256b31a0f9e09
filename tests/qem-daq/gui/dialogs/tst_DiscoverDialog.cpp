// The discovery dialog: its model, that the setters stay silent, that editing follows the run
// state, and the whole way from enabling a simulated board in the dialog to its connected row in
// the status table.

#include "GuiTestWindow.h"
#include "SimulatedChain.h"

#include <qem-daq/options/FrameworkOptions.h>
#include <qem-daq/gui/models/DeviceStatusTableModel.h>
#include <qem-daq/gui/dialogs/DiscoverDialog.h>
#include <qem-daq/gui/models/DiscoverModel.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

namespace {

LldpInfo heard(const DeviceIndex &index, const QString &name)
{
    LldpInfo info;
    info.index = index;
    info.hostAddress = QHostAddress(QHostAddress::LocalHost);
    info.port = 4000;
    info.systemName = name;
    info.firmwareVersion = QStringLiteral("2.1");
    info.lastSeen = QDateTime::currentDateTimeUtc();
    return info;
}

// One kind and rising serials, so board order is a, b, c. The row checks below rely on this order.
const DeviceIndex a(0xD8, 0xA1);
const DeviceIndex b(0xD8, 0xA2);
const DeviceIndex c(0xD8, 0xA3);

} // namespace

class tst_DiscoverDialog : public QObject
{
    Q_OBJECT

private slots:
    // Options and the board registry are process-wide instances, so what one test function sets
    // would reach the next. Qt Test runs init() before each test function.
    void init()
    {
        FrameworkOptions::instance() = FrameworkOptions();
        SimulatedBoardRegistry::instance().clear();
    }
    // Also runs after a failed test function, so its simulated boards do not outlive it.
    void cleanup() { SimulatedBoardRegistry::instance().clear(); }

    void rowsAreCacheAndListTogether();
    void settersStaySilent();
    void operatorChangeSendsWholeList();
    void notEditableRefusesChanges();
    void enablingSimulatedBoardReachesStatusTable();
};

// The rows are the union of heard and configured boards, one row per index. Heard {b, a} gives 2
// rows; the list {c, a} adds just c, giving 3; dropping b from the cache leaves 2.
void tst_DiscoverDialog::rowsAreCacheAndListTogether()
{
    DiscoverModel model;
    // Checks the model's consistency at each change it signals; in this mode a violation fails the
    // test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    LldpInfoCache cache;
    // b goes in before a, yet row 0 must be a: the order comes from the index, not from the
    // insertion.
    cache.insert(b, heard(b, QStringLiteral("hov-b")));
    cache.insert(a, heard(a, QStringLiteral("hov-a")));
    model.setLldpCache(cache);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.deviceIndexAt(0), a); // board order
    DeviceIndexEnabledMap list;
    list.insert(c, DeviceIndexEnabled(c, true)); // known from the configuration, not heard
    // a is both heard and listed and must not get a second row.
    list.insert(a, DeviceIndexEnabled(a, false));
    model.setDeviceList(list);
    QCOMPARE(model.rowCount(), 3);
    // Rows are looked up by board, since a board joining can shift the numbers of the others.
    const int rowC = model.rowOf(c);
    QCOMPARE(model.data(model.index(rowC, DiscoverModel::SeenColumn)).toString(), QStringLiteral("not seen"));
    QCOMPARE(model.data(model.index(rowC, DiscoverModel::EnabledColumn), Qt::CheckStateRole).toInt(), int(Qt::Checked));
    const int rowA = model.rowOf(a);
    QCOMPARE(model.data(model.index(rowA, DiscoverModel::AddressColumn)).toString(), QStringLiteral("127.0.0.1:4000"));
    QCOMPARE(model.data(model.index(rowA, DiscoverModel::NameColumn)).toString(), QStringLiteral("hov-a"));
    // A refreshed announcement changes no rows.
    cache[a].lastSeen = cache[a].lastSeen.addSecs(1);
    // Created here so that resets from the earlier calls are not counted.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.setLldpCache(cache);
    QCOMPARE(reset.count(), 0);
    // An entry under the null index is no board.
    list.insert(DeviceIndex(), DeviceIndexEnabled(DeviceIndex(), true));
    model.setDeviceList(list);
    QCOMPARE(model.rowCount(), 3);
    // The board leaves discovery and the list: its row goes.
    cache.remove(b);
    model.setLldpCache(cache);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.rowOf(b), -1);
}

// deviceListChanged stands for an operator's change. A setter that emitted it would turn each list
// received into a new edit.
void tst_DiscoverDialog::settersStaySilent()
{
    DiscoverDialog dialog;
    QSignalSpy changed(&dialog, &DiscoverDialog::deviceListChanged);
    LldpInfoCache cache;
    cache.insert(a, heard(a, QStringLiteral("a")));
    dialog.lldpCacheUpdated(cache);
    DeviceIndexEnabledMap list;
    list.insert(a, DeviceIndexEnabled(a, true));
    dialog.setDeviceList(list);
    // Taking away a board that was enabled is silent too.
    dialog.setDeviceList(DeviceIndexEnabledMap());
    QCOMPARE(changed.count(), 0);
}

// The signal carries the complete map, not just the board that changed: checking a in {a off, b
// on} sends {a on, b on}.
void tst_DiscoverDialog::operatorChangeSendsWholeList()
{
    DiscoverDialog dialog;
    DeviceIndexEnabledMap list;
    list.insert(a, DeviceIndexEnabled(a, false));
    list.insert(b, DeviceIndexEnabled(b, true));
    dialog.setDeviceList(list);
    QSignalSpy changed(&dialog, &DiscoverDialog::deviceListChanged);

    // Through the check box, as the view sets it.
    DiscoverModel *model = dialog.model();
    QVERIFY(model->setData(model->index(model->rowOf(a), DiscoverModel::EnabledColumn), Qt::Checked, Qt::CheckStateRole));
    QCOMPARE(changed.count(), 1);
    // takeFirst() empties the spy, so the next count starts from 0 again.
    const auto sent = changed.takeFirst().at(0).value<DeviceIndexEnabledMap>();
    QCOMPARE(sent.size(), 2);
    QVERIFY(sent.value(a).enabled);
    QVERIFY(sent.value(b).enabled);
    // The result tells whether the board is known and has the wanted state, not whether a signal
    // went out.
    QVERIFY(dialog.setDeviceEnabled(a, true)); // already so: nothing sent
    QCOMPARE(changed.count(), 0);

    dialog.setAllEnabled(false);
    QCOMPARE(changed.count(), 1); // one list for the whole change
    QVERIFY(changed.takeFirst().at(0).value<DeviceIndexEnabledMap>().getEnabled().isEmpty());
    QVERIFY(!dialog.setDeviceEnabled(c, true)); // unknown board
    QCOMPARE(changed.count(), 0);
}

// The lock has to hold in setData() and setAllEnabled() as well as in flags(): flags only guide
// the view, and code can call the other two directly.
void tst_DiscoverDialog::notEditableRefusesChanges()
{
    DiscoverDialog dialog;
    DeviceIndexEnabledMap list;
    list.insert(a, DeviceIndexEnabled(a, false));
    dialog.setDeviceList(list);
    dialog.setEditable(false);
    QSignalSpy changed(&dialog, &DiscoverDialog::deviceListChanged);
    DiscoverModel *model = dialog.model();
    const QModelIndex cell = model->index(0, DiscoverModel::EnabledColumn);
    QVERIFY(!(model->flags(cell) & Qt::ItemIsUserCheckable));
    // The locked box is drawn greyed; the board's other columns stay legible.
    QVERIFY(!(model->flags(cell) & Qt::ItemIsEnabled));
    for (int column = 0; column < model->columnCount(); ++column)
        if (column != DiscoverModel::EnabledColumn)
            QVERIFY(model->flags(model->index(0, column)) & Qt::ItemIsEnabled);
    QVERIFY(!model->setData(cell, Qt::Checked, Qt::CheckStateRole));
    // a is disabled, so this would be a real change; the silence comes from the lock and not from
    // having nothing to do.
    dialog.setAllEnabled(true);
    QCOMPARE(changed.count(), 0);
    dialog.setEditable(true);
    QVERIFY(model->flags(cell) & Qt::ItemIsUserCheckable);
    QVERIFY(model->flags(cell) & Qt::ItemIsEnabled);
}

// Follows one board both ways: discovery puts it into the dialog and the configuration, then the
// operator's check travels through the device list and the dispatcher back to the window, whose
// table and tree show the connection. The steps arrive through the event loop, hence the QTRY
// macros.
void tst_DiscoverDialog::enablingSimulatedBoardReachesStatusTable()
{
    const DeviceIndex first(0xD8, 0x5101);
    const DeviceIndex second(0xD8, 0x5102);
    const DeviceIndex otherKind(0xD0, 0x5103);
    // Three boards are simulated, but the program admits kind 0xD8 alone, so the one of kind 0xD0
    // must not appear.
    SimulatedChain chain({first, second, otherKind}, {0xD8});
    GuiTestWindow window;
    // Editing follows the run state, so the window is brought to Ready before the dialog is used.
    window.onFsmStateChange(FsmState::Ready);
    chain.attach(&window);
    DiscoverDialog *dialog = window.discoverDialog;
    QAbstractItemModelTester tester(dialog->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester statusTester(window.deviceStatusTableView->statusModel(),
                                          QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester treeTester(window.deviceChModel, QAbstractItemModelTester::FailureReportingMode::QtTest);

    // Heard boards of the program's kind join the list disabled and so the configuration.
    QTRY_COMPARE(dialog->model()->rowCount(), 2);
    QCOMPARE(dialog->model()->rowOf(otherKind), -1);
    QTRY_VERIFY(window.config.deviceConfigs.contains(first));
    QTRY_VERIFY(window.config.deviceConfigs.contains(second));
    QVERIFY(!window.config.deviceConfigs.value(first).enabled);
    // Known but disabled boards get neither a table row nor a connection.
    QCOMPARE(window.deviceStatusTableView->statusModel()->rowCount(), 0);
    QVERIFY(chain.boards.empty());

    QVERIFY(dialog->setDeviceEnabled(first, true));
    QTRY_VERIFY(chain.devices.getDeviceList().value(first).enabled);
    QTRY_VERIFY(chain.dispatcher.getAppConfigCache().deviceConfigs.value(first).enabled);
    QTRY_VERIFY(window.config.deviceConfigs.value(first).enabled);
    // The dialog sends the whole list, so the other board's state has to survive the trip.
    QVERIFY(!window.config.deviceConfigs.value(second).enabled);

    DeviceStatusTableModel *table = window.deviceStatusTableView->statusModel();
    // The row comes with the configuration already seen above and needs no wait; "Connected" needs
    // one, as it comes with the board's status.
    QCOMPARE(table->rowCount(), 1);
    QCOMPARE(table->deviceIndexAt(0), first);
    QTRY_COMPARE(table->data(table->index(0, DeviceStatusTableModel::StateColumn)).toString(), QStringLiteral("Connected"));
    // Compared without a wait: the tree must have the status by the time the table shows it.
    QCOMPARE(window.deviceChModel->data(window.deviceChModel->boardIndex(first, DeviceChModel::StateColumn)).toString(),
             QStringLiteral("Connected"));

    // Disabling it again takes the row away.
    QVERIFY(dialog->setDeviceEnabled(first, false));
    QTRY_COMPARE(table->rowCount(), 0);
    QTRY_VERIFY(chain.boards.empty());
}

// Widgets need the QApplication this macro creates. The moc output is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(tst_DiscoverDialog)
#include "tst_DiscoverDialog.moc"
