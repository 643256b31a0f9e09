#include "DeviceStatusTableView.h"

#include "DeviceIndexTableModel.h"
#include "DeviceStatusJoinModel.h"
#include "DeviceStatusTableModel.h"
#include <qem-daq/gui/common/widthForAllColumns.h>

#include <QHeaderView>
#include <QItemSelectionModel>

DeviceStatusTableView::DeviceStatusTableView(QWidget *parent)
    : QTableView(parent), m_model(new DeviceStatusTableModel(this)), m_join(new DeviceStatusJoinModel(m_model, this))
{
    setModel(m_join);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->hide();
    horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    horizontalHeader()->setStretchLastSection(true);

    connect(this, &DeviceStatusTableView::setDeviceList, m_model, &DeviceStatusTableModel::setDeviceList);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { onCurrentChanged(current); });
    connect(m_join, &QAbstractItemModel::modelReset, this, [this] { onCurrentChanged(currentIndex()); });
    // The table asks the layout for the room its columns need, as they grow with their cells.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, &DeviceStatusTableView::fitWidthToColumns);
    connect(m_join, &QAbstractItemModel::modelReset, this, &DeviceStatusTableView::fitWidthToColumns);
    // New cells may widen a column without resizing a section (the stretched last one): after the
    // header has taken them.
    connect(m_join, &QAbstractItemModel::dataChanged, this, [this] { fitWidthToColumns(); }, Qt::QueuedConnection);
    connect(m_join, &QAbstractItemModel::rowsInserted, this, [this] { fitWidthToColumns(); }, Qt::QueuedConnection);
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        const DeviceIndex board = m_model->deviceIndexAt(index.row());
        if (board.isValid())
            emit deviceStatusRequested(board);
    });
}

DeviceStatusTableView::~DeviceStatusTableView() = default;

void DeviceStatusTableView::addSourceModel(DeviceIndexTableModel *source)
{
    if (!source || m_join->firstColumnOf(source) >= 0)
        return;
    m_join->addSourceModel(source);
    const int first = m_join->firstColumnOf(source);
    const DeviceIndexTableModel::ColumnState state = source->defaultColumnState();
    for (auto it = state.cbegin(); it != state.cend(); ++it)
        if (it.key() >= 0 && it.key() < source->columnCount())
            setColumnHidden(first + it.key(), !it.value());
    fitWidthToColumns();
}

DeviceIndex DeviceStatusTableView::currentDeviceIndex() const
{
    return m_current;
}

void DeviceStatusTableView::setStatus(const ModularDeviceStatus &status)
{
    m_model->setStatus(status);
}

void DeviceStatusTableView::onCurrentChanged(const QModelIndex &current)
{
    const DeviceIndex board = current.isValid() ? m_model->deviceIndexAt(current.row()) : DeviceIndex();
    if (board == m_current)
        return;
    m_current = board;
    emit currentDeviceIndexChanged(board);
}

void DeviceStatusTableView::fitWidthToColumns()
{
    const int width = widthForAllColumns(this, horizontalHeader());
    if (width != minimumWidth())
        setMinimumWidth(width);
}
