// The table routines of the counter program's status table (White Rabbit and DDR3 columns) and the
// data-stream statistics widget.

#include <qem-daq/gui/models/Ddr3StatusTableHelper.h>
#include <qem-daq/gui/models/DravnetStatisticWidget.h>
#include <qem-daq/gui/models/WrStatusTableHelper.h>

#include <QSignalSpy>
#include <QTableWidget>
#include <QtTest>

namespace {

// A missing item gives "(no item)", so a comparison with an empty string passes only where the
// cell has an item without text.
QString cell(const QTableWidget &table, int row, int column)
{
    const QTableWidgetItem *item = table.item(row, column);
    return item ? item->text() : QStringLiteral("(no item)");
}

} // namespace

class tst_StatusTableHelpers : public QObject
{
    Q_OBJECT

private slots:
    void whiteRabbitColumns();
    void ddr3Columns();
    void outsideTheTableIsLeftAlone();
    void streamStatistics();
};

void tst_StatusTableHelpers::whiteRabbitColumns()
{
    QTableWidget table(2, 4);
    // The columns start at 4, just past the last of the four the table has, so setting the six
    // headers has to widen it to 4 + 6 = 10.
    WrStatusTableHelper::setHeaderWrStatus(&table, 4);
    QCOMPARE(table.columnCount(), 10);
    QCOMPARE(table.horizontalHeaderItem(4)->text(), QStringLiteral("WR link"));
    QCOMPARE(table.horizontalHeaderItem(9)->text(), WrStatusTableHelper::headers().last());

    WrStatus wr;
    wr.linkUp = true;
    wr.mode = 1;
    wr.locked = false;
    // Shown as a plain count of seconds from 1970, with no leap seconds taken off: 1700000000
    // reads 2023-11-14 22:13:20.
    wr.taiSeconds = 1700000000;
    wr.cycles = 5;
    wr.savedTimeCodes[0] = 0xABC;
    // The first column comes before the row: 4, 1 fills columns 4 to 9 of row 1.
    WrStatusTableHelper::updateDevWrStatus(&table, 4, 1, wr);
    QCOMPARE(cell(table, 1, 4), QStringLiteral("up"));
    QCOMPARE(cell(table, 1, 5), QStringLiteral("slave"));
    QCOMPARE(cell(table, 1, 6), QStringLiteral("unlocked"));
    QCOMPARE(cell(table, 1, 7), QStringLiteral("2023-11-14 22:13:20"));
    // The expected text comes from rawTimeCode() itself, so this checks the padding to 16 hex
    // digits, not how the seconds and cycles are packed.
    QCOMPARE(cell(table, 1, 8), QStringLiteral("0x%1").arg(wr.rawTimeCode(), 16, 16, QLatin1Char('0')));
    QCOMPARE(cell(table, 1, 9), QStringLiteral("0x0000000000000abc"));
    QVERIFY(table.item(1, 4)->background() != table.item(1, 6)->background()); // good and bad marked apart

    // Row 1 still holds the values from above, so this also shows that an absent status replaces
    // old texts and takes the background colour away.
    WrStatusTableHelper::updateDevWrStatus(&table, 4, 1, std::nullopt);
    for (int column = 4; column < 10; ++column)
        QCOMPARE(cell(table, 1, column), QStringLiteral("n/a"));
    QCOMPARE(table.item(1, 4)->background(), QBrush());
}

void tst_StatusTableHelpers::ddr3Columns()
{
    // Columns 12 to 15 exist already, so here the headers must fit without widening the table.
    QTableWidget table(1, 16);
    Ddr3StatusTableHelper::setHeaders(&table, 12);
    QCOMPARE(table.columnCount(), 16);
    QCOMPARE(table.horizontalHeaderItem(12)->text(), QStringLiteral("DDR3 state"));
    Ddr3StreamFifoStatus fifo;
    fifo.status = 0x3;
    fifo.usedWords = 100;
    fifo.maxUsedWords = 4000;
    fifo.overflowCount = 2;
    Ddr3StatusTableHelper::updateDevStatus(&table, 12, 0, std::optional<Ddr3StreamFifoStatus>(fifo));
    QCOMPARE(cell(table, 0, 12), QStringLiteral("0x0003"));
    QCOMPARE(cell(table, 0, 13), QStringLiteral("100"));
    QCOMPARE(cell(table, 0, 14), QStringLiteral("4000"));
    QCOMPARE(cell(table, 0, 15), QStringLiteral("2"));
    // An empty status leaves the columns as they are.
    Ddr3StatusTableHelper::updateDevStatus(&table, 12, 0, std::optional<Ddr3StreamFifoStatus>());
    QCOMPARE(cell(table, 0, 13), QStringLiteral("100"));
}

void tst_StatusTableHelpers::outsideTheTableIsLeftAlone()
{
    QTableWidget table(1, 6);
    // Columns 4 and 5 are still filled: a table that is too narrow loses the missing columns, not
    // the whole update.
    WrStatusTableHelper::updateDevWrStatus(&table, 4, 0, WrStatus()); // columns 6..9 missing
    QCOMPARE(cell(table, 0, 4), QStringLiteral("down"));
    QCOMPARE(table.columnCount(), 6);
    WrStatusTableHelper::updateDevWrStatus(&table, 0, 5, WrStatus()); // no such row
    WrStatusTableHelper::updateDevWrStatus(&table, 0, -1, WrStatus());
    Ddr3StatusTableHelper::updateDevStatus(&table, 0, 3, Ddr3StreamFifoStatus());
    // A null table has to be turned away before its rows or columns are looked at.
    WrStatusTableHelper::updateDevWrStatus(nullptr, 0, 0, WrStatus());
    // The calls for rows 5, -1 and 3 must not have added rows to make space.
    QCOMPARE(table.rowCount(), 1);
}

void tst_StatusTableHelpers::streamStatistics()
{
    DravnetStatisticWidget widget;
    // Watches from before the first list, so the count at the end covers both setDeviceList calls.
    QSignalSpy changed(&widget, &DravnetStatisticWidget::deviceListChanged);
    // An empty table says why it is empty: no board, then no stream yet (in the program's words).
    QCOMPARE(widget.hintText(), DravnetStatisticWidget::noBoardHint());
    widget.setIdleHint(QStringLiteral("streams only while enabled"));
    const DeviceIndex a(0xD8, 0x41);
    const DeviceIndex b(0xD8, 0x42);
    DeviceIndexEnabledMap list;
    list.insert(a, DeviceIndexEnabled(a, true));
    // A disabled device gets no row, hence one row for two entries.
    list.insert(b, DeviceIndexEnabled(b, false));
    widget.setDeviceList(list);
    QCOMPARE(widget.tableWidget()->rowCount(), 1);
    QCOMPARE(widget.hintText(), QStringLiteral("streams only while enabled"));
    DevStat reset; // a reset reports a statistic without blocks: still nothing streamed
    widget.stat_updated(a, reset);
    QCOMPARE(widget.hintText(), QStringLiteral("streams only while enabled"));
    DevStat stat;
    stat.seqNum = 3;
    stat.blocks = 10;
    stat.events = 99;
    stat.badFrames = 1;
    widget.stat_updated(a, stat);
    widget.stat_updated(b, stat); // no row
    DevStat received;
    received.bytes = 4096;
    // The receiver's numbers arrive separately and must leave the events and bad frames of the
    // same row standing.
    widget.stat_from_receiver_updated(a, received);
    QCOMPARE(widget.hintText(), QString());
    QTableWidget *table = widget.tableWidget();
    QCOMPARE(cell(*table, 0, DravnetStatisticWidget::DeviceColumn), a.toString());
    QCOMPARE(cell(*table, 0, DravnetStatisticWidget::EventsColumn), QStringLiteral("99"));
    QCOMPARE(cell(*table, 0, DravnetStatisticWidget::BadFramesColumn), QStringLiteral("1"));
    QCOMPARE(cell(*table, 0, DravnetStatisticWidget::ReceiverBytesColumn), QStringLiteral("4096"));
    list[b].enabled = true;
    widget.setDeviceList(list);
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(cell(*table, 0, DravnetStatisticWidget::EventsColumn), QStringLiteral("99")); // kept
    // The statistic sent for b while it was disabled was dropped, not stored for later: its new
    // row starts with an empty text.
    QCOMPARE(cell(*table, 1, DravnetStatisticWidget::EventsColumn), QString());
    // Setting the list from code does not emit deviceListChanged, even when it adds a row.
    QCOMPARE(changed.count(), 0);
}

QTEST_MAIN(tst_StatusTableHelpers)
#include "tst_StatusTableHelpers.moc"
