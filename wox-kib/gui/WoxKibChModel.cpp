/*
 * Fills the two editable columns of the channel tree from the shaper and delay vectors in the
 * model's copy of the configuration, and writes edits back there before starting the commit timer.
 * A controller's channel count comes from its delays and its build parameters, so setWoxKibBp
 * stores the parameters before it resizes the vectors and rebuilds.
 */
#include "WoxKibChModel.h"

namespace {

// Returns a reference into the board's own vector, so that the caller's resize and write reach the
// held configuration.
QVector<unsigned short> &channelValues(ModularDeviceConfig &board, int column)
{
    return column == LinkChannelTreeModel::ProgramColumn1 ? board.woxKibConfig.inShaper : board.woxKibConfig.inDelay;
}

} // namespace

WoxKibChModel::WoxKibChModel(QObject *parent) : LinkChannelTreeModel(kind, parent) {}

WoxKibChModel::~WoxKibChModel() = default;

QMap<DeviceIndex, int> WoxKibChModel::buildNchMap(const BaseDeviceAppConfig &config,
                                                  const QMap<DeviceIndex, WoxKibBuildParams> &bpMap)
{
    QMap<DeviceIndex, int> nchMap;
    for (auto it = config.deviceConfigs.cbegin(); it != config.deviceConfigs.cend(); ++it) {
        if (it.key().deviceId != kind || !it->enabled)
            continue;
        int n = it->woxKibConfig.inDelay.size();
        const auto bp = bpMap.constFind(it.key());
        // The larger count wins: 16 delays and a reported 24 give 24 channels. Without a report
        // the delays alone decide.
        if (bp != bpMap.constEnd())
            n = qMax(n, int(bp->nch));
        nchMap.insert(it.key(), n);
    }
    return nchMap;
}

QMap<DeviceIndex, int> WoxKibChModel::buildNchMap(const BaseDeviceAppConfig &config) const
{
    return buildNchMap(config, kibBpMap);
}

bool WoxKibChModel::shownValuesDiffer(const ModularDeviceConfig &held, const ModularDeviceConfig &incoming) const
{
    return LinkChannelTreeModel::shownValuesDiffer(held, incoming)
        || held.woxKibConfig.inShaper != incoming.woxKibConfig.inShaper
        || held.woxKibConfig.inDelay != incoming.woxKibConfig.inDelay;
}

void WoxKibChModel::setWoxKibBp(const DeviceIndex &index, const WoxKibBuildParams &bp)
{
    if (!storeParams(&kibBpMap, index, bp))
        return;
    ModularDeviceConfig *board = boardConfig(index);
    const int n = bp.nch;
    if (!board || (board->woxKibConfig.inShaper.size() == n && board->woxKibConfig.inDelay.size() == n))
        return;
    // This cuts entries past n as well as adding zeros.
    board->woxKibConfig.inShaper.resize(n);
    board->woxKibConfig.inDelay.resize(n);
    rebuildAndCommit();
}

QString WoxKibChModel::programHeader(int column) const
{
    return column == ProgramColumn1 ? QStringLiteral("In. shaper") : QStringLiteral("In. delay");
}

QVariant WoxKibChModel::programData(const LinkChannelTreeItem *item, int column, int role) const
{
    if (role != Qt::EditRole || item->ch < 0)
        return {};
    const ModularDeviceConfig *board = boardConfig(item->index);
    const ModularDeviceConfig copy = board ? *board : ModularDeviceConfig();
    const QVector<unsigned short> &values = column == ProgramColumn1 ? copy.woxKibConfig.inShaper : copy.woxKibConfig.inDelay;
    // A channel past the end of the vector reads as 0 instead of failing.
    return int(item->ch < values.size() ? values.at(item->ch) : 0);
}

bool WoxKibChModel::setProgramData(const LinkChannelTreeItem *item, int column, const QVariant &value, int role)
{
    ModularDeviceConfig *board = boardConfig(item->index);
    if (role != Qt::EditRole || item->ch < 0 || !board)
        return false;
    QVector<unsigned short> &values = channelValues(*board, column);
    // The channel count may come from the build parameters, so a row can lie past the vector's
    // end. With 4 entries, editing channel 6 makes 7, and channels 4 and 5 become 0.
    if (values.size() <= item->ch)
        values.resize(item->ch + 1);
    values[item->ch] = quint16(value.toUInt());
    restartCommitTimer();
    const QModelIndex at = createIndex(item->row(), column, const_cast<LinkChannelTreeItem *>(item));
    emit dataChanged(at, at, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

Qt::ItemFlags WoxKibChModel::programFlags(const LinkChannelTreeItem *, int) const
{
    return Qt::ItemIsEditable | Qt::ItemIsEnabled;
}
