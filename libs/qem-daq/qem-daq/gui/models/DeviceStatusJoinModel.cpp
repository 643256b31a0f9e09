/*
 * Lays the columns of several board tables side by side without copying any cell. Rows are those
 * of the status model, one to one, so its row signals are passed on with the same numbers. A
 * source cell is found in two steps: sourceColumn turns the column into a source and its own
 * column, then the board of the row gives the source's row through rowOf. Changes in a source
 * travel the other way, from its row to the board and on to the row here. The sources are held by
 * QPointer and are not owned.
 */
#include "DeviceStatusJoinModel.h"

#include "DeviceIndexTableModel.h"
#include "DeviceStatusTableModel.h"

DeviceStatusJoinModel::DeviceStatusJoinModel(DeviceStatusTableModel *statusModel, QObject *parent)
    : QAbstractTableModel(parent), m_status(statusModel)
{
    // Both halves of each change are passed on, so this model opens and closes its own change
    // around that of the status model.
    connect(m_status, &QAbstractItemModel::modelAboutToBeReset, this, &DeviceStatusJoinModel::beginResetModel);
    connect(m_status, &QAbstractItemModel::modelReset, this, &DeviceStatusJoinModel::endResetModel);
    connect(m_status, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex &, int first, int last) { beginInsertRows(QModelIndex(), first, last); });
    connect(m_status, &QAbstractItemModel::rowsInserted, this, &DeviceStatusJoinModel::endInsertRows);
    connect(m_status, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex &, int first, int last) { beginRemoveRows(QModelIndex(), first, last); });
    connect(m_status, &QAbstractItemModel::rowsRemoved, this, &DeviceStatusJoinModel::endRemoveRows);
    connect(m_status, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] { emit layoutAboutToBeChanged(); });
    connect(m_status, &QAbstractItemModel::layoutChanged, this, [this] { emit layoutChanged(); });
    connect(m_status, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight, const QVector<int> &roles) {
                // A board's new status may change what the sources show for it too.
                emit dataChanged(index(topLeft.row(), topLeft.column()),
                                 index(bottomRight.row(), columnCount() - 1), roles);
            });
}

DeviceStatusJoinModel::~DeviceStatusJoinModel() = default;

void DeviceStatusJoinModel::addSourceModel(DeviceIndexTableModel *source)
{
    // A null source or one already held is ignored; a second copy could not be told apart by
    // firstColumnOf.
    if (!source || firstColumnOf(source) >= 0)
        return;
    beginResetModel();
    // Columns are appended at the end, so the first columns of earlier sources do not move.
    m_sources.append(source);
    endResetModel();
    connect(source, &QAbstractItemModel::dataChanged, this,
            [this, source](const QModelIndex &topLeft, const QModelIndex &bottomRight, const QVector<int> &roles) {
                sourceDataChanged(source, topLeft, bottomRight, roles);
            });
    // A source's rows may come and go in its own order: what shows beside each board is redrawn.
    connect(source, &QAbstractItemModel::modelReset, this, [this, source] { sourceRowsMoved(source); });
    connect(source, &QAbstractItemModel::layoutChanged, this, [this, source] { sourceRowsMoved(source); });
    connect(source, &QAbstractItemModel::rowsInserted, this, [this, source] { sourceRowsMoved(source); });
    connect(source, &QAbstractItemModel::rowsRemoved, this, [this, source] { sourceRowsMoved(source); });
    // A different column count in one source shifts the columns of all sources after it, so the
    // whole model is reset.
    for (auto signal : {&QAbstractItemModel::columnsInserted, &QAbstractItemModel::columnsRemoved})
        connect(source, signal, this, [this] {
            beginResetModel();
            endResetModel();
        });
    // QPointers to an object are already null when destroyed is emitted, so the dead source is
    // found as a null entry and its columns go.
    connect(source, &QObject::destroyed, this, [this] {
        beginResetModel();
        m_sources.removeAll(nullptr);
        endResetModel();
    });
}

int DeviceStatusJoinModel::firstColumnOf(const DeviceIndexTableModel *source) const
{
    // With 7 status columns and sources of 3 and 2 columns, the first source starts at 7 and the
    // second at 10.
    int column = m_status->columnCount();
    for (const QPointer<DeviceIndexTableModel> &held : m_sources) {
        if (!held)
            continue;
        if (held == source)
            return column;
        column += held->columnCount();
    }
    return -1;
}

int DeviceStatusJoinModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_status->rowCount();
}

int DeviceStatusJoinModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    int count = m_status->columnCount();
    for (const QPointer<DeviceIndexTableModel> &source : m_sources)
        if (source)
            count += source->columnCount();
    return count;
}

// Walks the sources, taking off the width of each one passed. With 7 status columns and sources of
// 3 and 2 columns, column 11 becomes 4, then 1 after the first source: column 1 of the second.
QPair<DeviceIndexTableModel *, int> DeviceStatusJoinModel::sourceColumn(int column) const
{
    column -= m_status->columnCount();
    // A null source with a negative column tells the caller to ask the status model, using the
    // original column number.
    if (column < 0)
        return {nullptr, column};
    for (const QPointer<DeviceIndexTableModel> &source : m_sources) {
        if (!source)
            continue;
        if (column < source->columnCount())
            return {source.data(), column};
        column -= source->columnCount();
    }
    // Past the last column the callers also turn to the status model, which has no such column and
    // answers with an empty value.
    return {nullptr, -1};
}

QVariant DeviceStatusJoinModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return QVariant();
    const auto [source, column] = sourceColumn(index.column());
    if (!source)
        return column < 0 ? m_status->data(m_status->index(index.row(), index.column()), role) : QVariant();
    // The two models may order their boards differently, so the row number is not carried over but
    // looked up by board. rowOf may answer -1 or a row past the end for an unknown board; both
    // give an empty cell.
    const int row = source->rowOf(m_status->deviceIndexAt(index.row()));
    return row < 0 || row >= source->rowCount() ? QVariant() : source->data(source->index(row, column), role);
}

QVariant DeviceStatusJoinModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Row labels come from the status model, since its rows are the ones shown.
    if (orientation == Qt::Vertical)
        return m_status->headerData(section, orientation, role);
    const auto [source, column] = sourceColumn(section);
    if (!source)
        return column < 0 ? m_status->headerData(section, orientation, role) : QVariant();
    return source->headerData(column, orientation, role);
}

void DeviceStatusJoinModel::sourceDataChanged(DeviceIndexTableModel *source, const QModelIndex &topLeft,
                                              const QModelIndex &bottomRight, const QVector<int> &roles)
{
    const int first = firstColumnOf(source);
    if (first < 0 || !topLeft.isValid() || !bottomRight.isValid())
        return;
    // Neighbouring rows in the source may lie far apart here, so each gets its own signal. Source
    // rows 0 and 1 may be rows 5 and 2 in this model.
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        const int ownRow = m_status->rowOf(source->deviceIndexOf(row));
        // A board that the status model does not list has no row to redraw.
        if (ownRow >= 0)
            emit dataChanged(index(ownRow, first + topLeft.column()), index(ownRow, first + bottomRight.column()), roles);
    }
}

// The number of rows here does not depend on the source, so a change of its rows needs no insert
// or remove, just a redraw of its columns from top to bottom.
void DeviceStatusJoinModel::sourceRowsMoved(DeviceIndexTableModel *source)
{
    const int first = firstColumnOf(source);
    // Without rows or columns the corner indexes would be invalid.
    if (first < 0 || rowCount() == 0 || source->columnCount() == 0)
        return;
    emit dataChanged(index(0, first), index(rowCount() - 1, first + source->columnCount() - 1));
}
