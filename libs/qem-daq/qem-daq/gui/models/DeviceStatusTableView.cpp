/*
 * Drives a table of board rows from two models: m_model holds the boards and their statuses, and
 * m_join, which the view displays, sets the columns of further sources beside them. Device lists
 * and statuses go into m_model; the change signals of m_join then bring the selection, the hidden
 * columns, the width and the height up to date. Row numbers of m_join are passed straight to
 * m_model, so both must keep the same row order.
 */
#include "DeviceStatusTableView.h"

#include "DeviceIndexTableModel.h"
#include "DeviceStatusJoinModel.h"
#include "DeviceStatusTableModel.h"
#include <qem-daq/device/BoardFamily.h>
#include <qem-daq/gui/common/widthForAllColumns.h>

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>

#include <algorithm>
#include <limits>

// m_join is built from m_model, so m_model has to stay declared before it in the class.
DeviceStatusTableView::DeviceStatusTableView(QWidget *parent)
    : QTableView(parent), m_model(new DeviceStatusTableModel(this)), m_join(new DeviceStatusJoinModel(m_model, this))
{
    setModel(m_join);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->hide();
    horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);

    connect(this, &DeviceStatusTableView::setDeviceList, m_model, &DeviceStatusTableModel::setDeviceList);
    // setModel has to come first: it creates the selection model that this connection hangs on,
    // and a later setModel would bring a new one without it.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { onCurrentChanged(current); });
    // A reset clears the selection model without any signal, so the current board is read again
    // here; otherwise m_current would keep a board that is no longer selected.
    connect(m_join, &QAbstractItemModel::modelReset, this, [this] { onCurrentChanged(currentIndex()); });
    // The table asks the layout for the room its columns need, as they grow with their cells.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, &DeviceStatusTableView::fitWidthToColumns);
    // Connected before the width fit, since slots run in connection order: the Run column must be
    // hidden or shown before the widths are added up.
    connect(m_join, &QAbstractItemModel::modelReset, this, &DeviceStatusTableView::updateFamilyColumns);
    connect(m_join, &QAbstractItemModel::modelReset, this, &DeviceStatusTableView::fitWidthToColumns);
    // New cells may widen a column without resizing a section (the stretched last one): after the
    // header has taken them.
    connect(m_join, &QAbstractItemModel::dataChanged, this, [this] { fitWidthToColumns(); }, Qt::QueuedConnection);
    connect(m_join, &QAbstractItemModel::rowsInserted, this, [this] { fitWidthToColumns(); }, Qt::QueuedConnection);
    // Its height follows the rows: the spare room of the window goes to the main view.
    connect(m_join, &QAbstractItemModel::rowsInserted, this, [this] { updateGeometry(); });
    connect(m_join, &QAbstractItemModel::rowsRemoved, this, [this] { updateGeometry(); });
    connect(m_join, &QAbstractItemModel::modelReset, this, [this] { updateGeometry(); });
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        const DeviceIndex board = m_model->deviceIndexAt(index.row());
        if (board.isValid())
            emit deviceStatusRequested(board);
    });
    updateFamilyColumns();
}

DeviceStatusTableView::~DeviceStatusTableView() = default;

// Other columns keep their content width. For the event column the style measures 4294967295, ten
// digits, as an item cell; HasDisplay makes it count the text, and one pixel is added for the grid
// line.
int DeviceStatusTableView::sizeHintForColumn(int column) const
{
    const int contents = QTableView::sizeHintForColumn(column);
    if (column != DeviceStatusTableModel::EventColumn)
        return contents;
    QStyleOptionViewItem option = viewOptions();
    option.text = QString::number(std::numeric_limits<quint32>::max());
    option.features |= QStyleOptionViewItem::HasDisplay;
    const QSize widest = style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this);
    return std::max(contents, widest.width() + (showGrid() ? 1 : 0));
}

void DeviceStatusTableView::addSourceModel(DeviceIndexTableModel *source)
{
    if (!source || m_join->firstColumnOf(source) >= 0)
        return;
    m_join->addSourceModel(source);
    // The source has a first column only once it is joined, so this lookup must follow the call
    // above. With first at 7, a default state of false for source column 1 hides view column 8;
    // columns the state doesn't name are left as they are.
    const int first = m_join->firstColumnOf(source);
    const DeviceIndexTableModel::ColumnState state = source->defaultColumnState();
    for (auto it = state.cbegin(); it != state.cend(); ++it)
        if (it.key() >= 0 && it.key() < source->columnCount())
            setColumnHidden(first + it.key(), !it.value());
    fitWidthToColumns();
}

// The scroll bar's height is counted even while it is hidden, so its appearance doesn't cover the
// last row. The default section size is the lower bound for a row, which also covers an empty
// table, where there is no row 0 to measure.
int DeviceStatusTableView::heightForRows(int rows) const
{
    const int rowHeight = std::max(verticalHeader()->defaultSectionSize(), sizeHintForRow(0));
    return horizontalHeader()->sizeHint().height() + rows * rowHeight + 2 * frameWidth()
        + horizontalScrollBar()->sizeHint().height();
}

QSize DeviceStatusTableView::sizeHint() const
{
    // The rows there are (room for two at least, more than six scroll), the header, and a
    // horizontal scroll bar: the rest of the window's height is the main view's.
    QSize hint = QTableView::sizeHint();
    const int rows = m_join->rowCount();
    // One row asks for the height of 2, four for 4 and nine for 6, or for all 9 when every row is
    // wanted.
    hint.setHeight(heightForRows(m_allRowsWanted ? std::max(rows, 2) : std::clamp(rows, 2, 6)));
    return hint;
}

void DeviceStatusTableView::setAllRowsWanted(bool wanted)
{
    if (wanted == m_allRowsWanted)
        return;
    m_allRowsWanted = wanted;
    // The layout keeps the old size hint until it is told to ask again.
    updateGeometry();
}

QSize DeviceStatusTableView::minimumSizeHint() const
{
    // Two boards stay whole however little room the window has; more scroll.
    QSize hint = QTableView::minimumSizeHint();
    hint.setHeight(heightForRows(std::clamp(m_join->rowCount(), 1, 2)));
    return hint;
}

DeviceIndex DeviceStatusTableView::currentDeviceIndex() const
{
    return m_current;
}

void DeviceStatusTableView::setBoardKinds(const QSet<DeviceId> &kinds)
{
    m_boardKinds = kinds;
    updateFamilyColumns();
    fitWidthToColumns();
}

// Kinds set by the program win; an empty set falls back to the kinds of the rows now in m_model,
// which is why this runs again after each reset.
void DeviceStatusTableView::updateFamilyColumns()
{
    QSet<DeviceId> kinds = m_boardKinds;
    if (kinds.isEmpty())
        for (int row = 0; row < m_model->rowCount(); ++row)
            kinds.insert(m_model->deviceIndexAt(row).deviceId);
    setColumnHidden(DeviceStatusTableModel::RunColumn, !BoardFamily::anyReportsRunStatistics(kinds));
}

void DeviceStatusTableView::setStatus(const ModularDeviceStatus &status)
{
    m_model->setStatus(status);
}

// An invalid index becomes the null board, so losing the selection is reported too. Moves that end
// on the same board are not.
void DeviceStatusTableView::onCurrentChanged(const QModelIndex &current)
{
    const DeviceIndex board = current.isValid() ? m_model->deviceIndexAt(current.row()) : DeviceIndex();
    if (board == m_current)
        return;
    // Stored before the signal, so a receiver that calls currentDeviceIndex gets the new board.
    m_current = board;
    emit currentDeviceIndexChanged(board);
}

bool DeviceStatusTableView::columnHoldsSomething(int column) const
{
    for (int row = 0; row < m_join->rowCount(); ++row)
        if (!m_join->index(row, column).data().toString().isEmpty())
            return true;
    return false;
}

// Walks the header from the right in visual order, skipping hidden sections, to the first column
// with text in some row. If visible columns 4 and 5 end the table and 5 is empty, 4 is stretched;
// if no column holds text, the rightmost visible one is.
void DeviceStatusTableView::stretchLastFilledColumn()
{
    QHeaderView *header = horizontalHeader();
    int lastVisible = -1;
    int target = -1;
    for (int visual = header->count() - 1; visual >= 0 && target < 0; --visual) {
        const int logical = header->logicalIndex(visual);
        if (header->isSectionHidden(logical))
            continue;
        if (lastVisible < 0)
            lastVisible = logical;
        if (columnHoldsSomething(logical))
            target = logical;
    }
    if (target < 0)
        target = lastVisible;
    if (target == m_stretchedColumn && target < header->count())
        return;
    if (m_stretchedColumn >= 0 && m_stretchedColumn < header->count())
        header->setSectionResizeMode(m_stretchedColumn, QHeaderView::ResizeToContents);
    // Recorded before the mode changes: a resize that follows calls fitWidthToColumns again, which
    // then finds the target in place and returns early.
    m_stretchedColumn = target;
    if (target >= 0)
        header->setSectionResizeMode(target, QHeaderView::Stretch);
}

void DeviceStatusTableView::fitWidthToColumns()
{
    // The spare width goes to the last column that shows something, not to an empty one.
    stretchLastFilledColumn();
    holdAllColumns(this, widthForAllColumns(this, horizontalHeader()));
}
