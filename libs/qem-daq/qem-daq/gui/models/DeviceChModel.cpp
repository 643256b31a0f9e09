/*
 * Shows a device configuration as board rows with channel rows below, and turns an operator's
 * check into a changed copy of that configuration. setConfig brings a configuration in, layoutOf
 * reduces it to boards and channel counts, and the base class builds the tree from those. data
 * reads the flags straight from m_config, so nothing has to be kept in step with it. Connection
 * states arrive separately through deviceStatusUpdated and are held per board, apart from the
 * configuration. setData edits m_config and sends the whole of it out with configChanged.
 */
#include "DeviceChModel.h"

#include <QBrush>
#include <QColor>

namespace {

// The trigger enable mask is a quint64, so channel numbers used as shifts must stay within 0 to
// 63.
constexpr int maskBits = 64;

} // namespace

DeviceChModel::DeviceChModel(QObject *parent) : DeviceChannelTreeModel(ColumnCount, parent) {}

DeviceChModel::~DeviceChModel() = default;

int DeviceChModel::channelCount(const ModularDeviceConfig &config)
{
    // The limit applies before the cast to int, so an nCh of 100 gives 64 rows, while 32 gives 32.
    // data and setData rely on it when they shift by the channel number.
    return int(qMin<quint32>(config.ovikCoreConfig.nCh, maskBits));
}

QVector<DeviceChModel::Board> DeviceChModel::layoutOf(const BaseDeviceAppConfig &config) const
{
    QVector<Board> layout;
    // Boards come in the key order of the map. Two configurations with the same boards and channel
    // counts therefore give equal layouts, which setConfig depends on.
    for (auto it = config.deviceConfigs.cbegin(); it != config.deviceConfigs.cend(); ++it)
        if (it.key().isValid())
            layout.append(Board{it.key(), channelCount(it.value())});
    return layout;
}

QVariant DeviceChModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return QVariant();
    const DeviceIndex board = deviceIndexOf(index);
    const int channel = channelOf(index);
    const ModularDeviceConfig config = m_config.deviceConfigs.value(board);
    if (channel < 0) {
        if (role == Qt::DisplayRole && index.column() == NameColumn)
            return board.toString();
        if (role == Qt::CheckStateRole && index.column() == EnabledColumn)
            return config.enabled ? Qt::Checked : Qt::Unchecked;
        if (index.column() == StateColumn) {
            const auto connected = m_connected.constFind(board);
            // Three cases: a board with no status yet shows an empty text and keeps the default
            // colour, the others show their last known state.
            if (role == Qt::DisplayRole)
                return connected == m_connected.cend() ? QString() : *connected ? tr("Connected") : tr("Disconnected");
            if (role == Qt::ForegroundRole && connected != m_connected.cend())
                return QBrush(*connected ? QColor(34, 139, 34) : QColor(230, 57, 0));
        }
        return QVariant();
    }
    if (role == Qt::DisplayRole && index.column() == NameColumn)
        return tr("ch %1").arg(channel);
    // With a mask of 0x5, channel 2 shifts it to 1 and is checked, while channel 1 shifts it to 2,
    // whose lowest bit is 0, and is not.
    if (role == Qt::CheckStateRole && index.column() == EnabledColumn)
        return (config.trigCtrlStatConfig.chTrigEnMask >> channel) & 1u ? Qt::Checked : Qt::Unchecked;
    return QVariant();
}

QVariant DeviceChModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return DeviceChannelTreeModel::headerData(section, orientation, role);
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
    Qt::ItemFlags result = DeviceChannelTreeModel::flags(index);
    // A locked check box is drawn greyed; the names and states beside it stay as they are.
    if (index.isValid() && index.column() == EnabledColumn)
        result = m_enabled ? result | Qt::ItemIsUserCheckable : result & ~Qt::ItemIsEnabled;
    // Channels are leaves, so a view need not ask for their children.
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
    // Anything other than Qt::Checked, a partial check included, counts as unchecked.
    const bool checked = value.toInt() == Qt::Checked;
    auto entry = m_config.deviceConfigs.find(board);
    if (entry == m_config.deviceConfigs.end())
        return false;
    if (channel < 0) {
        // Setting the value already held succeeds without a signal, so no configuration goes out
        // for it.
        if (entry->enabled == checked)
            return true;
        entry->enabled = checked;
    } else {
        quint64 &mask = entry->trigCtrlStatConfig.chTrigEnMask;
        // The 1 is widened before the shift: a plain int could not be shifted to bit 32 and above.
        const quint64 bit = quint64(1) << channel;
        if (bool(mask & bit) == checked)
            return true;
        mask = checked ? (mask | bit) : (mask & ~bit);
    }
    emit dataChanged(index, index, {Qt::CheckStateRole});
    // m_config already holds the edit here. A receiver that hands the same configuration back to
    // setConfig ends at its equality test, and no loop arises.
    emit configChanged(m_config);
    return true;
}

void DeviceChModel::setConfig(const ConfigKey &, const BaseDeviceAppConfig &config)
{
    if (config == m_config)
        return;
    const QVector<Board> layout = layoutOf(config);
    // A reset makes views drop their expanded rows and selection, so it is kept for a change of
    // boards or channel counts.
    if (layout != boards()) {
        beginResetModel();
        // The configuration and the board list change inside one reset, so a view does not read
        // rows of one against values of the other.
        m_config = config;
        setBoards(layout);
        endResetModel();
        return;
    }
    m_config = config;
    // The same rows stay, and their contents are announced. dataChanged needs both corners under
    // one parent, hence one signal for the board row and another for its channels.
    for (int row = 0; row < boards().size(); ++row) {
        const QModelIndex boardRow = index(row, 0);
        emit dataChanged(boardRow, index(row, ColumnCount - 1));
        // With no channels the last row would be -1 and the index invalid.
        if (boards().at(row).channels > 0)
            emit dataChanged(index(0, 0, boardRow), index(boards().at(row).channels - 1, ColumnCount - 1, boardRow));
    }
}

void DeviceChModel::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    for (int row = 0; row < boards().size(); ++row) {
        const QModelIndex boardRow = index(row, EnabledColumn);
        emit dataChanged(boardRow, boardRow);
        if (boards().at(row).channels > 0)
            emit dataChanged(index(0, EnabledColumn, index(row, 0)),
                             index(boards().at(row).channels - 1, EnabledColumn, index(row, 0)));
    }
}

void DeviceChModel::deviceStatusUpdated(const ModularDeviceStatus &status)
{
    const auto known = m_connected.constFind(status.index);
    if (known != m_connected.cend() && *known == status.connected)
        return;
    // The state is stored even for a board without a row, so it shows at once if a later
    // configuration adds that board.
    m_connected.insert(status.index, status.connected);
    const QModelIndex cell = boardIndex(status.index, StateColumn);
    if (cell.isValid())
        emit dataChanged(cell, cell);
}
