// The board status table (model, plain and fancy view) and the device status dialog, fed the way
// the window feeds them; the "Run" column only for the board families that report run statistics.

#include "GuiTestWindow.h"

#include <qem-daq/gui/models/DeviceIndexTableModel.h>
#include <qem-daq/gui/dialogs/DeviceStatusDialog.h>
#include <qem-daq/gui/models/DeviceStatusJoinModel.h>
#include <qem-daq/gui/models/DeviceStatusTableModel.h>

#include <QAbstractItemModelTester>
#include <QAction>
#include <QSignalSpy>
#include <QTreeWidget>
#include <QtTest>

namespace {

// a sorts before b, so with both enabled a is row 0 and b is row 1.
const DeviceIndex a(0xD3, 0x21);
const DeviceIndex b(0xD3, 0x22);

// The index is needed twice, as the key of the map and inside the entry; building both from one
// value keeps them equal.
DeviceIndexEnabledMap listOf(std::initializer_list<std::pair<DeviceIndex, bool>> boards)
{
    DeviceIndexEnabledMap list;
    for (const auto &[index, enabled] : boards)
        list.insert(index, DeviceIndexEnabled(index, enabled));
    return list;
}

// The values are chosen for the text checks: 45.31 must be shortened to 45.3, and 2 and 7 make
// "2.7". runStatistic stays unset, so the board has no run text.
ModularDeviceStatus statusOf(const DeviceIndex &index, bool connected)
{
    ModularDeviceStatus status;
    status.index = index;
    status.connected = connected;
    SensorsStatus sensors;
    sensors.temps.insert(QStringLiteral("fpga"), 45.31);
    status.sensors = sensors;
    status.sdbData.versionMajor = 2;
    status.sdbData.versionMinor = 7;
    status.evNumStatus = EvNumStatus{0, 1234};
    return status;
}

// A program's own table: two columns (a name, a number), its rows in reverse board order.
class BoardNotes : public DeviceIndexTableModel
{
public:
    // The tests change this directly and then have to emit the matching model signal themselves.
    QVector<DeviceIndex> rows;
    // Keyed by board and not by row, so a number stays with its board when the rows are reordered.
    QMap<DeviceIndex, int> numbers;

    // A table's cells have no children, so a valid parent has no rows; the same goes for the
    // columns.
    int rowCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : rows.size(); }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return QVariant();
        // value() gives a null index for a row out of range, and 0 below for a board without a
        // number.
        const DeviceIndex board = rows.value(index.row());
        return index.column() == 0 ? QVariant(board.getSerialStr()) : QVariant(numbers.value(board));
    }
    DeviceIndex deviceIndexOf(int row) const override { return rows.value(row); }
    // Gives -1 for a board without a row, which leaves its cells empty in the joined table.
    int rowOf(const DeviceIndex &index) const override { return rows.indexOf(index); }
    // Column 1 starts hidden; column 0 is not named and stays shown.
    ColumnState defaultColumnState() const override { return {{1, false}}; }
    // The signal names the cell in this model's own rows and columns; translating it is the joined
    // model's job. The board must have a row here, otherwise the index would be invalid.
    void setNumber(const DeviceIndex &board, int number)
    {
        numbers[board] = number;
        emit dataChanged(index(rowOf(board), 1), index(rowOf(board), 1));
    }
};

} // namespace

class tst_DeviceStatusTable : public QObject
{
    Q_OBJECT

private slots:
    void rowsAreEnabledBoards();
    void cellTexts();
    void fancyControls();
    void sourceModelColumns();
    void windowFeedsTableAndDialog();
    void runColumnOnlyWhereBoardsFillIt_data();
    void runColumnOnlyWhereBoardsFillIt();
    void eventColumnKeepsItsWidthAsARunCounts();
};

// The enabled boards alone decide the rows. A status can fill a row but not create one, and it is
// forgotten when its board leaves.
void tst_DeviceStatusTable::rowsAreEnabledBoards()
{
    DeviceStatusTableView view;
    DeviceStatusTableModel *model = view.statusModel();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    emit view.setDeviceList(listOf({{a, true}, {b, false}}));
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(model->deviceIndexAt(0), a);

    // b is listed but disabled, so this status is not kept for later: once b is enabled, its row
    // reads "No status" although it had reported.
    view.setStatus(statusOf(b, true)); // no row: dropped
    QVERIFY(!model->hasStatus(b));
    emit view.setDeviceList(listOf({{a, true}, {b, true}}));
    QCOMPARE(model->data(model->index(1, DeviceStatusTableModel::StateColumn)).toString(), QStringLiteral("No status"));

    view.setStatus(statusOf(a, true));
    QCOMPARE(model->data(model->index(0, DeviceStatusTableModel::StateColumn)).toString(), QStringLiteral("Connected"));
    // A board that leaves the enabled set forgets its status.
    emit view.setDeviceList(listOf({{b, true}}));
    // a comes back with an empty status and must report again, so an outdated "Connected" cannot
    // reappear.
    emit view.setDeviceList(listOf({{a, true}, {b, true}}));
    QVERIFY(!model->hasStatus(a));
    view.setStatus(ModularDeviceStatus()); // null index: ignored
    QCOMPARE(model->rowCount(), 2);
}

// The texts come from static functions, so they are checked without a view or a model.
void tst_DeviceStatusTable::cellTexts()
{
    const ModularDeviceStatus status = statusOf(a, false);
    QCOMPARE(DeviceStatusTableModel::stateText(&status), QStringLiteral("Disconnected"));
    // A null pointer stands for a board that has not reported yet, which differs from one that
    // reported being disconnected.
    QCOMPARE(DeviceStatusTableModel::stateText(nullptr), QStringLiteral("No status"));
    QCOMPARE(DeviceStatusTableModel::temperatureText(status), QStringLiteral("fpga 45.3"));
    QCOMPARE(DeviceStatusTableModel::firmwareText(status), QStringLiteral("2.7"));
    // Without firmware data the cell stays empty instead of showing a made-up version.
    QCOMPARE(DeviceStatusTableModel::firmwareText(ModularDeviceStatus()), QString());
    ModularDeviceStatus running = status;
    running.runStatistic = RunStatistic{RunStatistic::RunActive, {}};
    QCOMPARE(DeviceStatusTableModel::runText(running), QStringLiteral("running"));
    // The state is a set of flags: RunActive stays set beside RunFinished, so "finished" has to
    // win over "running".
    running.runStatistic->state |= RunStatistic::RunFinished;
    QCOMPARE(DeviceStatusTableModel::runText(running), QStringLiteral("finished"));
    // The run was added to a copy, so this status still has no run statistic and gives an empty
    // text.
    QCOMPARE(DeviceStatusTableModel::runText(status), QString());
}

// Reconnecting needs a current board and enabled controls, while opening the status needs just the
// board. Both requests name the current board, here b in row 1.
void tst_DeviceStatusTable::fancyControls()
{
    DeviceStatusTableViewFancy view;
    DeviceStatusTableModel *model = view.statusModel();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    emit view.setDeviceList(listOf({{a, true}, {b, true}}));
    view.setStatus(statusOf(a, true));
    // Checks that the state cell has a colour, not which one.
    QVERIFY(model->data(model->index(0, DeviceStatusTableModel::StateColumn), Qt::BackgroundRole).isValid());

    QSignalSpy current(&view, &DeviceStatusTableView::currentDeviceIndexChanged);
    QSignalSpy reconnect(&view, &DeviceStatusTableViewFancy::reconnectRequested);
    QSignalSpy details(&view, &DeviceStatusTableView::deviceStatusRequested);
    QVERIFY(!view.reconnectAction()->isEnabled()); // nothing selected
    // The index is taken from view.model() and not from statusModel(): the view shows the joined
    // model, and an index of another model would not be accepted as current.
    view.setCurrentIndex(view.model()->index(1, 0));
    QCOMPARE(current.count(), 1);
    QCOMPARE(view.currentDeviceIndex(), b);
    view.reconnectAction()->trigger();
    QCOMPARE(reconnect.count(), 1);
    QCOMPARE(reconnect.takeFirst().at(0).value<DeviceIndex>(), b);

    view.setControlEnabled(false);
    QVERIFY(!view.reconnectAction()->isEnabled());
    // Triggering a disabled action emits nothing, so no reconnect request may arrive.
    view.reconnectAction()->trigger();
    QCOMPARE(reconnect.count(), 0);
    view.statusAction()->trigger(); // looking stays possible
    QCOMPARE(details.count(), 1);
    QCOMPARE(details.takeFirst().at(0).value<DeviceIndex>(), b);
}

// Extra columns are joined to the table by board and not by row number. The view has a in row 0
// and b in row 1, while the source has b in row 0 and at first no row for a.
void tst_DeviceStatusTable::sourceModelColumns()
{
    DeviceStatusTableView view;
    QAbstractItemModelTester tester(view.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    emit view.setDeviceList(listOf({{a, true}, {b, true}}));
    BoardNotes notes;
    notes.rows = {b}; // a has no row in the source
    notes.numbers = {{b, 7}};
    view.addSourceModel(&notes);
    // Adding the same source again must not repeat its columns: the count below stays at first +
    // 2.
    view.addSourceModel(&notes); // once only
    QAbstractItemModel *shown = view.model();
    const int first = DeviceStatusTableModel::ColumnCount;
    QCOMPARE(shown->columnCount(), first + 2);
    QCOMPARE(shown->rowCount(), 2); // rows follow the enabled set, not the source
    QCOMPARE(shown->index(1, first).data().toString(), b.getSerialStr());
    QCOMPARE(shown->index(1, first + 1).data().toInt(), 7);
    // a has no row in the source, so its cell is empty instead of taking over b's value.
    QVERIFY(!shown->index(0, first).data().isValid());
    // The table's own columns pass through the join unchanged.
    QCOMPARE(shown->index(0, DeviceStatusTableModel::SerialColumn).data(),
             view.statusModel()->index(0, DeviceStatusTableModel::SerialColumn).data());
    // The source does not override headerData(), and Qt's default is the section number plus one.
    // Its column 0 therefore gives 1; a number counted over the joined columns would give first +
    // 1.
    QCOMPARE(shown->headerData(first, Qt::Horizontal).toInt(), 1); // the source's own header
    QVERIFY(!view.isColumnHidden(first));
    QVERIFY(view.isColumnHidden(first + 1)); // the source's default state

    QSignalSpy changed(shown, &QAbstractItemModel::dataChanged);
    notes.setNumber(b, 9); // the source's row 0 is the view's row 1
    // One change in the source is one change in the view, moved from source cell (0, 1) to view
    // cell (1, first + 1).
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex(), shown->index(1, first + 1));
    QCOMPARE(shown->index(1, first + 1).data().toInt(), 9);
    // The source now has b, a while the view keeps a, b. A join that remembered the old row
    // numbers would show the wrong board's value.
    notes.rows = {b, a};
    notes.numbers[a] = 3;
    emit notes.layoutChanged(); // a new row order of the source: the cells follow their boards
    QCOMPARE(shown->index(0, first + 1).data().toInt(), 3);
    QCOMPARE(shown->index(1, first + 1).data().toInt(), 9);
}

// One setConfig() and one setStatus() on the window have to reach both the table and the dialog,
// and neither may announce a configuration.
void tst_DeviceStatusTable::windowFeedsTableAndDialog()
{
    GuiTestWindow window;
    QSignalSpy sent(&window, &ReadoutAppMainWindow::configChanged);
    BaseDeviceAppConfig config;
    config.findDevice(a).enabled = true;
    config.findDevice(b).enabled = false;
    window.setConfig(5, config);
    QCOMPARE(window.configKey, 5);
    QCOMPARE(sent.count(), 0); // taking a configuration announces nothing
    DeviceStatusTableModel *model = window.deviceStatusTableView->statusModel();
    // b is in the configuration but disabled, which leaves one row.
    QCOMPARE(model->rowCount(), 1);

    window.setStatus(statusOf(a, true));
    QCOMPARE(model->data(model->index(0, DeviceStatusTableModel::StateColumn)).toString(), QStringLiteral("Connected"));
    QCOMPARE(sent.count(), 0);

    // The status came before the dialog was pointed at a, so the tree has to be filled from the
    // status kept for the board.
    window.showDeviceStatus(a);
    QCOMPARE(window.deviceStatusDialog->index(), a);
    QTreeWidget *tree = window.deviceStatusDialog->treeWidget();
    // Without the recursive flag findItems() looks at top-level items, so the status fields must
    // be there by name; their values are in column 1.
    QVERIFY(!tree->findItems(QStringLiteral("evNumStatus"), Qt::MatchExactly).isEmpty());
    const auto connected = tree->findItems(QStringLiteral("connected"), Qt::MatchExactly);
    QCOMPARE(connected.size(), 1);
    QCOMPARE(connected.first()->text(1), QStringLiteral("true"));

    window.setStatus(statusOf(a, false));
    // The item is searched again, as a pointer from before could be stale if the new status
    // rebuilt the tree.
    QCOMPARE(tree->findItems(QStringLiteral("connected"), Qt::MatchExactly).first()->text(1), QStringLiteral("false"));
    // The board disabled: its status goes from the dialog as well.
    config.findDevice(a).enabled = false;
    window.setConfig(6, config);
    QCOMPARE(model->rowCount(), 0);
    QVERIFY(tree->findItems(QStringLiteral("connected"), Qt::MatchExactly).isEmpty());
}

// Qt Test runs the test function once for each row added here.
void tst_DeviceStatusTable::runColumnOnlyWhereBoardsFillIt_data()
{
    // The kinds each program admits.
    QTest::addColumn<QList<int>>("kinds");
    QTest::addColumn<bool>("shown");
    // Each of qem-ovik2's kinds fills the column by itself.
    for (int kind : {0xD3, 0xE2, 0xD0, 0xD6})
        QTest::addRow("qem-ovik2 %X", kind) << QList<int>{kind} << true;
    // From here on a program's kinds share one row, because the column has to stay hidden for the
    // whole set.
    QTest::newRow("qem-kivra") << QList<int>{0xBA, 0xC5, 0xD4, 0xD9, 0xDF, 0xDE, 0xCA, 0xBF, 0xB8, 0xB9, 0x89, 0xB6}
                               << false;
    QTest::newRow("qem-yit-kib") << QList<int>{0xE3} << false;
    QTest::newRow("qem-wox-kib") << QList<int>{0xE6} << false;
    QTest::newRow("qem-wox-gix") << QList<int>{0xE4, 0xE5} << false;
}

// The column is decided from the kinds given to the view or, without them, from the kinds of its
// boards. Both ways must agree for the same kinds.
void tst_DeviceStatusTable::runColumnOnlyWhereBoardsFillIt()
{
    QFETCH(QList<int>, kinds);
    QFETCH(bool, shown);
    const int run = DeviceStatusTableModel::RunColumn;
    QSet<DeviceId> admitted;
    DeviceIndexEnabledMap boards;
    for (int kind : kinds) {
        admitted.insert(DeviceId(kind));
        // The serial is derived from the kind, so the boards differ in it as well: 0xD3 gives
        // 0x113.
        const DeviceIndex board(DeviceId(kind), 0x40 + kind);
        boards.insert(board, DeviceIndexEnabled(board, true));
    }

    // The program's kinds decide, also before a board is enabled.
    DeviceStatusTableView wired;
    wired.setBoardKinds(admitted);
    QCOMPARE(!wired.isColumnHidden(run), shown);
    // Boards arriving later must not overturn what the program's kinds decided.
    emit wired.setDeviceList(boards);
    QCOMPARE(!wired.isColumnHidden(run), shown);

    // Without them, the shown boards' kinds.
    DeviceStatusTableView view;
    emit view.setDeviceList(boards);
    QCOMPARE(!view.isColumnHidden(run), shown);
    // The header is there even while the column is hidden: hiding is done in the view, and the
    // model keeps the column.
    QCOMPARE(view.model()->headerData(run, Qt::Horizontal).toString(), QStringLiteral("Run"));
}

// The table's columns and the width it asks for stay as they were while the event numbers grow to
// the largest a board counts.
void tst_DeviceStatusTable::eventColumnKeepsItsWidthAsARunCounts()
{
    DeviceStatusTableView view;
    emit view.setDeviceList(listOf({{a, true}}));
    view.setStatus(statusOf(a, true));
    view.show();
    // Widths are compared on a shown window, where the layout has really been done.
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Runs events still pending, so that a delayed column fit happens before the reference widths
    // are taken.
    QTest::qWait(0);
    const int column = view.columnWidth(DeviceStatusTableModel::EventColumn);
    const int minimum = view.minimumWidth();
    // The number grows from 4 digits (1234) to 6 and then to 10; the last is the largest 32-bit
    // value.
    for (quint64 evNum : {quint64(999999), quint64(4294967295u)}) {
        ModularDeviceStatus status = statusOf(a, true);
        status.evNumStatus = EvNumStatus{0, evNum};
        view.setStatus(status);
        // Lets a delayed resize take place before the comparison; without this a width that
        // changes a moment later would go unnoticed.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(view.columnWidth(DeviceStatusTableModel::EventColumn), column);
        QCOMPARE(view.minimumWidth(), minimum);
    }
}

QTEST_MAIN(tst_DeviceStatusTable)
#include "tst_DeviceStatusTable.moc"
