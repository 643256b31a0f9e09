/*
 * Keeps the latest counters of each enabled board in two maps, one per reporting side, and writes
 * them into table rows. m_rows fixes which board sits in which row, and setDeviceList must name a
 * board before its counters are accepted. Each update replaces the board's stored counters and
 * refills its row from both maps. The hint above the table is worked out anew from the rows and
 * the board-side counters.
 */
#include "DravnetStatisticWidget.h"

#include "TableWidgetCells.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

DravnetStatisticWidget::DravnetStatisticWidget(QWidget *parent)
    : QWidget(parent), m_hint(new QLabel(this)), m_idleHint(defaultIdleHint()), m_table(new QTableWidget(this))
{
    m_hint->setObjectName(QStringLiteral("labelStreamHint"));
    m_hint->setWordWrap(true);
    m_table->setColumnCount(ColumnCount);
    m_table->setHorizontalHeaderLabels({tr("Device"), tr("Seq."), tr("Blocks"), tr("Bytes"), tr("Events"),
                                        tr("Bad frames"), tr("Last event"), tr("Receiver blocks"),
                                        tr("Receiver bytes")});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_hint);
    layout->addWidget(m_table);
    updateHint();
}

QString DravnetStatisticWidget::noBoardHint()
{
    return tr("No board is enabled: each enabled board gets a row here.");
}

QString DravnetStatisticWidget::defaultIdleHint()
{
    return tr("No stream data yet: the boards send their data stream only during a run.");
}

void DravnetStatisticWidget::setIdleHint(const QString &text)
{
    m_idleHint = text;
    updateHint();
}

QString DravnetStatisticWidget::hintText() const
{
    // isHidden tells whether the label itself was hidden. isVisible would also be false while the
    // window isn't shown yet, and the text would be lost.
    return m_hint->isHidden() ? QString() : m_hint->text();
}

void DravnetStatisticWidget::updateHint()
{
    QString text;
    if (m_rows.isEmpty()) {
        text = noBoardHint();
    } else {
        // Only m_stats counts here: blocks seen by the receiver alone leave the idle hint in
        // place. One board with a block is enough to remove it.
        const bool anyBlock = std::any_of(m_stats.cbegin(), m_stats.cend(), [](const DevStat &s) { return s.blocks > 0; });
        if (!anyBlock)
            text = m_idleHint;
    }
    m_hint->setText(text);
    m_hint->setHidden(text.isEmpty());
}

DravnetStatisticWidget::~DravnetStatisticWidget() = default;

// Gives -1 for a board without a row, which both update slots use to drop its counters.
int DravnetStatisticWidget::rowOf(const DeviceIndex &index) const
{
    return m_rows.indexOf(index);
}

void DravnetStatisticWidget::setDeviceList(const DeviceIndexEnabledMap &list)
{
    QList<DeviceIndex> rows;
    for (auto it = list.cbegin(); it != list.cend(); ++it)
        if (it.value().enabled && it.key().isValid())
            rows.append(it.key());
    // An unchanged set of enabled boards leaves the table and its counters alone.
    if (rows == m_rows)
        return;
    m_rows = rows;
    // Boards that stay keep their counters: going from A and B to B and C drops A's, keeps B's and
    // leaves C's cells blank. erase returns the next element, so the loop must not advance again
    // after it.
    for (auto it = m_stats.begin(); it != m_stats.end();)
        it = m_rows.contains(it.key()) ? std::next(it) : m_stats.erase(it);
    for (auto it = m_receiverStats.begin(); it != m_receiverStats.end();)
        it = m_rows.contains(it.key()) ? std::next(it) : m_receiverStats.erase(it);
    // Rows may now belong to other boards. fillRow sets the bad-frame state only when there are
    // counters, so an old state would otherwise stay on a board that has none.
    m_table->clearContents();
    m_table->setRowCount(m_rows.size());
    for (int row = 0; row < m_rows.size(); ++row)
        fillRow(row);
    updateHint();
}

void DravnetStatisticWidget::stat_updated(const DeviceIndex &index, const DevStat &stat)
{
    const int row = rowOf(index);
    if (row < 0)
        return;
    m_stats.insert(index, stat);
    fillRow(row);
    updateHint();
}

// The hint isn't refreshed, as it doesn't depend on the receiver's counters.
void DravnetStatisticWidget::stat_from_receiver_updated(const DeviceIndex &index, const DevStat &stat)
{
    const int row = rowOf(index);
    if (row < 0)
        return;
    m_receiverStats.insert(index, stat);
    fillRow(row);
}

// A side that hasn't reported leaves its cells blank, which keeps it apart from a reported 0. The
// row must be within m_rows, since at() doesn't accept any other.
void DravnetStatisticWidget::fillRow(int row)
{
    using qem::gui::setCellText;
    const DeviceIndex index = m_rows.at(row);
    setCellText(m_table, row, DeviceColumn, index.toString());
    const auto stat = m_stats.constFind(index);
    const bool haveStat = stat != m_stats.cend();
    setCellText(m_table, row, SeqColumn, haveStat ? QString::number(stat->seqNum) : QString());
    setCellText(m_table, row, BlocksColumn, haveStat ? QString::number(stat->blocks) : QString());
    setCellText(m_table, row, BytesColumn, haveStat ? QString::number(stat->bytes) : QString());
    setCellText(m_table, row, EventsColumn, haveStat ? QString::number(stat->events) : QString());
    setCellText(m_table, row, BadFramesColumn, haveStat ? QString::number(stat->badFrames) : QString());
    setCellText(m_table, row, LastEventColumn, haveStat ? QString::number(stat->lastEvNum) : QString());
    // No bad frames passes true and 3 bad frames pass false; without counters there is nothing to
    // judge.
    if (haveStat)
        qem::gui::setCellState(m_table, row, BadFramesColumn, stat->badFrames == 0);
    const auto receiver = m_receiverStats.constFind(index);
    const bool haveReceiver = receiver != m_receiverStats.cend();
    setCellText(m_table, row, ReceiverBlocksColumn, haveReceiver ? QString::number(receiver->blocks) : QString());
    setCellText(m_table, row, ReceiverBytesColumn, haveReceiver ? QString::number(receiver->bytes) : QString());
}
