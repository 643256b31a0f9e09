/*
 * Shows the boards of an application configuration as a two-level tree, a row per board with its
 * channels below it, and lets the user switch boards and channel triggers on and off. setConfig
 * copies the configuration and derives from it the board layout that gives the tree its rows. data
 * reads values back from the copy, and setData changes the copy in place and sends it whole with
 * configChanged. Connection states arrive separately through deviceStatusUpdated and are kept by
 * board, so a new configuration doesn't lose them.
 */
#include "DeviceChModel.h"

#include <QBrush>
#include <QColor>

namespace {

// Internal id of the top-level rows. Channel rows use their board's row + 1, so they can't take
// this value.
constexpr quintptr boardRowId = 0;
constexpr int maskBits = 64;

} // namespace

DeviceChModel::DeviceChModel(QObject *parent) : QAbstractItemModel(parent) {}

DeviceChModel::~DeviceChModel() = default;

// The cap keeps a channel number usable as a bit position in the 64-bit chTrigEnMask. A board
// reporting 100 channels gets 64 rows.
int DeviceChModel::channelCount(const ModularDeviceConfig &config)
{
    return int(qMin<quint32>(config.ovikCoreConfig.nCh, maskBits));
}

// Entries with an invalid key get no row, so a row number here needn't match the entry's position
// in deviceConfigs. Rows must be resolved through m_boards.
QVector<DeviceChModel::Board> DeviceChModel::layoutOf(const BaseDeviceAppConfig &config) const
{
    QVector<Board> boards;
    for (auto it = config.deviceConfigs.cbegin(); it != config.deviceConfigs.cend(); ++it)
        if (it.key().isValid())
            boards.append(Board{it.key(), channelCount(it.value())});
    return boards;
}

// hasIndex checks row and column against rowCount and columnCount, so no index is made for a row
// that m_boards doesn't hold. Channel 5 of board row 2 gets row 5 and internal id 3, from which
// parent finds row 2 again.
QModelIndex DeviceChModel::index(int row, int column, const QModelIndex &parent) const
{
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    if (!parent.isValid())
        return createIndex(row, column, boardRowId);
    // A channel row carries its board's row + 1.
    return createIndex(row, column, quintptr(parent.row()) + 1);
}

QModelIndex DeviceChModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || child.internalId() == boardRowId)
        return QModelIndex();
    // A parent index is given in column 0, the one column under which rowCount reports children.
    return createIndex(int(child.internalId() - 1), 0, boardRowId);
}

int DeviceChModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return m_boards.size();
    // Channel rows and the other columns of a board row have no children. The row check also
    // covers a board index that outlived a shorter layout.
    if (parent.internalId() != boardRowId || parent.column() != 0 || parent.row() >= m_boards.size())
        return 0;
    return m_boards.at(parent.row()).channels;
}

int DeviceChModel::columnCount(const QModelIndex &) const
{
    return ColumnCount;
}

// Works for a board row and for a channel row, which leads to its board through the internal id.
// An invalid index or a row outside m_boards gives a default DeviceIndex.
DeviceIndex DeviceChModel::deviceIndexOf(const QModelIndex &index) const
{
    if (!index.isValid())
        return DeviceIndex();
    const int boardRow = index.internalId() == boardRowId ? index.row() : int(index.internalId() - 1);
    return boardRow >= 0 && boardRow < m_boards.size() ? m_boards.at(boardRow).index : DeviceIndex();
}

// The result -1 means "not a channel row", and the other methods use it to tell board rows from
// channel rows.
int DeviceChModel::channelOf(const QModelIndex &index) const
{
    return index.isValid() && index.internalId() != boardRowId ? index.row() : -1;
}

QModelIndex DeviceChModel::boardIndex(const DeviceIndex &board, int column) const
{
    for (int row = 0; row < m_boards.size(); ++row)
        if (m_boards.at(row).index == board)
            return index(row, column);
    return QModelIndex();
}

QVariant DeviceChModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return QVariant();
    const DeviceIndex board = deviceIndexOf(index);
    const int channel = channelOf(index);
    // value() gives a default configuration if the board has no entry, so the reads below need no
    // check of their own.
    const ModularDeviceConfig config = m_config.deviceConfigs.value(board);
    if (channel < 0) {
        if (role == Qt::DisplayRole && index.column() == NameColumn)
            return board.toString();
        if (role == Qt::CheckStateRole && index.column() == EnabledColumn)
            return config.enabled ? Qt::Checked : Qt::Unchecked;
        if (index.column() == StateColumn) {
            // A board whose status hasn't come yet has no entry here. It shows an empty state
            // without a colour, not "Disconnected".
            const auto connected = m_connected.constFind(board);
            if (role == Qt::DisplayRole)
                return connected == m_connected.cend() ? QString() : *connected ? tr("Connected") : tr("Disconnected");
            if (role == Qt::ForegroundRole && connected != m_connected.cend())
                return QBrush(*connected ? QColor(34, 139, 34) : QColor(230, 57, 0));
        }
        return QVariant();
    }
    if (role == Qt::DisplayRole && index.column() == NameColumn)
        return tr("ch %1").arg(channel);
    // The shift stays within 64 bits because channelCount limits the rows. A mask of 5 (binary
    // 101) shows channels 0 and 2 checked.
    if (role == Qt::CheckStateRole && index.column() == EnabledColumn)
        return (config.trigCtrlStatConfig.chTrigEnMask >> channel) & 1u ? Qt::Checked : Qt::Unchecked;
    return QVariant();
}

QVariant DeviceChModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractItemModel::headerData(section, orientation, role);
    switch (section) {
    case NameColumn:
        return tr("Device / ch");
    case EnabledColumn:
        return tr("Enabled");
    case StateColumn:
        return tr("State");
    default:
        return QVariant();
    }
}

Qt::ItemFlags DeviceChModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags result = QAbstractItemModel::flags(index);
    // The box can be toggled only while the model is enabled. The flag affects the view alone, so
    // setData tests m_enabled again.
    if (index.isValid() && index.column() == EnabledColumn && m_enabled)
        result |= Qt::ItemIsUserCheckable;
    if (index.isValid() && channelOf(index) >= 0)
        result |= Qt::ItemNeverHasChildren;
    return result;
}

bool DeviceChModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!m_enabled || role != Qt::CheckStateRole || index.column() != EnabledColumn
        || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return false;
    const DeviceIndex board = deviceIndexOf(index);
    const int channel = channelOf(index);
    // Anything but Qt::Checked, a partial state included, counts as unchecked.
    const bool checked = value.toInt() == Qt::Checked;
    auto entry = m_config.deviceConfigs.find(board);
    if (entry == m_config.deviceConfigs.end())
        return false;
    if (channel < 0) {
        // An edit that changes nothing is accepted but sends no signal, so receivers of
        // configChanged aren't called for it.
        if (entry->enabled == checked)
            return true;
        entry->enabled = checked;
    } else {
        quint64 &mask = entry->trigCtrlStatConfig.chTrigEnMask;
        // The one is widened before the shift, since an int couldn't be shifted to channels 32 to
        // 63. Checking channel 1 on a mask of 5 gives 7, and unchecking channel 0 after that gives
        // 6.
        const quint64 bit = quint64(1) << channel;
        if (bool(mask & bit) == checked)
            return true;
        mask = checked ? (mask | bit) : (mask & ~bit);
    }
    emit dataChanged(index, index, {Qt::CheckStateRole});
    emit configChanged(m_config);
    return true;
}

// An equal configuration is dropped first, so a receiver of configChanged may hand the same
// configuration back without starting a loop.
void DeviceChModel::setConfig(const ConfigKey &, const BaseDeviceAppConfig &config)
{
    if (config == m_config)
        return;
    const QVector<Board> boards = layoutOf(config);
    // Only a changed layout resets the model, because a reset makes views drop their selection and
    // expanded rows. The configuration and m_boards are replaced together inside the reset, so no
    // reader sees the rows of one with the values of the other.
    if (boards != m_boards) {
        beginResetModel();
        m_config = config;
        m_boards = boards;
        endResetModel();
        return;
    }
    m_config = config;
    for (int row = 0; row < m_boards.size(); ++row) {
        const QModelIndex boardRow = index(row, 0);
        emit dataChanged(boardRow, index(row, ColumnCount - 1));
        // One dataChanged can cover only rows with the same parent, so each board's channels are
        // announced apart from the board row. A board without channels has no last row to name.
        if (m_boards.at(row).channels > 0)
            emit dataChanged(index(0, 0, boardRow), index(m_boards.at(row).channels - 1, ColumnCount - 1, boardRow));
    }
}

void DeviceChModel::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    // Only the check boxes depend on m_enabled, so the announcement is limited to their column. It
    // makes views ask for the flags again.
    for (int row = 0; row < m_boards.size(); ++row) {
        const QModelIndex boardRow = index(row, EnabledColumn);
        emit dataChanged(boardRow, boardRow);
        if (m_boards.at(row).channels > 0)
            emit dataChanged(index(0, EnabledColumn, index(row, 0)),
                             index(m_boards.at(row).channels - 1, EnabledColumn, index(row, 0)));
    }
}

void DeviceChModel::deviceStatusUpdated(const ModularDeviceStatus &status)
{
    const auto known = m_connected.constFind(status.index);
    if (known != m_connected.cend() && *known == status.connected)
        return;
    // The state is stored even if the board has no row yet, and shows up once a configuration
    // brings the board in.
    m_connected.insert(status.index, status.connected);
    const QModelIndex cell = boardIndex(status.index, StateColumn);
    if (cell.isValid())
        emit dataChanged(cell, cell);
}
