/*
 * Presents histogram settings and live gate counters as a two-level tree, with a row for each
 * enabled board and its histograms below. setConfig() stores a copy of the configuration and
 * rebuilds the rows only when the enabled boards or their histogram counts change, while
 * cycleStatusUpdated() stores the counters and repaints their columns. data() reads from these two
 * stores. Edits travel the other way: setData() changes the copy, notifies the views and emits
 * configChanged() with the whole configuration.
 */
#include "HovHistModel.h"

#include "config/HovConfigDispatcher.h"

#include <QColor>
#include <QDateTime>

#include <algorithm>

namespace {

constexpr int ColumnCount = int(HovHistColumns::Count);
constexpr int RightAligned = Qt::AlignRight | Qt::AlignVCenter;

// headerData() picks a text by section number, so the list needs one entry for each column, in the
// order of HovHistColumns.
QStringList headerTexts()
{
    return {QStringLiteral("Histogram name    "), QStringLiteral("En"), QStringLiteral("Inv"),
            QStringLiteral("Stream CE"), QStringLiteral("CE LUT"), QStringLiteral("Gate LUT"),
            QStringLiteral("Ch     "), QStringLiteral("Plot Slicetime, us"), QStringLiteral("Type"),
            QStringLiteral("Cur st."), QStringLiteral("Gate cnt"), QStringLiteral("Cycle cnt"),
            QStringLiteral("Last/current start"), QStringLiteral("Last/current end  "),
            QStringLiteral("Gate width, s"), QStringLiteral("Cycle period, s"), QStringLiteral("Gate number")};
}

QString gateDateText(const HovGateTime &time)
{
    // The time is in seconds since the epoch, possibly with a fraction: 1.5 becomes 1500 ms. The
    // text shows whole seconds in local time.
    return QDateTime::fromMSecsSinceEpoch(qint64(time.seconds * 1000.0))
        .toLocalTime()
        .toString(QStringLiteral("dd/MM/yy hh:mm:ss"));
}

bool isCheckColumn(int column)
{
    // Relies on the check columns lying next to each other in the enum, with En first and StreamCe
    // last.
    return column >= int(HovHistColumns::En) && column <= int(HovHistColumns::StreamCe);
}

// A QSet has no dependable order; sorting gives the boards the same row order at every rebuild.
QList<DeviceIndex> sortedBoards(const QSet<DeviceIndex> &set)
{
    QList<DeviceIndex> boards = set.values();
    std::sort(boards.begin(), boards.end());
    return boards;
}

} // namespace

// Reads without creating entries. A missing plot yields the default plot's flag, a missing input
// counts as not inverted, and an id outside the stream list gives HIST_CE_DEF, the same value
// setBoolToConfig() pads with.
bool getBoolFromConfig(const HovCoreConfig &config, HovHistColumns column, int id)
{
    switch (column) {
    case HovHistColumns::En:
        return config.hist.plotConfigs.value(id).enabled;
    case HovHistColumns::Inv:
        return config.inputs.contains(id) && config.inputs.value(id).inverted;
    case HovHistColumns::StreamCe:
        return id >= 0 && config.stream.histCeEn.size() > id ? config.stream.histCeEn.at(id)
                                                             : HovStreamConfig::HIST_CE_DEF;
    default:
        return true;
    }
}

void setBoolToConfig(HovCoreConfig *config, HovHistColumns column, int id, bool value)
{
    switch (column) {
    case HovHistColumns::StreamCe:
        if (id < 0)
            return;
        // The list is padded up to id before the write. With 2 entries and id = 4, three defaults
        // are appended and then entry 4 is set.
        while (config->stream.histCeEn.size() <= id)
            config->stream.histCeEn.append(HovStreamConfig::HIST_CE_DEF);
        config->stream.histCeEn[id] = value;
        break;
    case HovHistColumns::En:
        // operator[] creates a default plot when the id has none; the Inv case does the same for
        // inputs.
        config->hist.plotConfigs[id].enabled = value;
        break;
    case HovHistColumns::Inv:
        config->inputs[id].inverted = value;
        break;
    default:
        break;
    }
}

// Turns nanoseconds into seconds with three decimals: 1500000000 gives "1.500". Validity is tested
// first, so an invalid value shows "-" even when it is negative.
QString hovGateSecondsText(qint64 ns, bool valid)
{
    if (!valid)
        return QStringLiteral("-");
    if (ns < 0)
        return QStringLiteral("err: <0");
    return QString::number(double(ns) * 1e-9, 'f', 3);
}

HovHistModel::HovHistModel(QObject *parent) : HovTreeModel(parent)
{
    // Qt can carry this type through a queued connection only once it is registered.
    qRegisterMetaType<HovCycleStatus>("HovCycleStatus");
    HovConfigDispatcher::instance()->subscribeConfig(this);
}

HovHistModel::~HovHistModel() = default;

// Falls back to the common configuration for a board that has no entry. The reference points into
// config, so it must not be held across a change of that member.
const ModularDeviceConfig &HovHistModel::boardConfig(const DeviceIndex &index) const
{
    const auto it = config.deviceConfigs.constFind(index);
    return it != config.deviceConfigs.constEnd() ? it.value() : config.commonConfig;
}

// A board without a status yet, or an id beyond its gates, gives a default gate, so rows can be
// drawn before the first counters arrive.
HovGateStatus HovHistModel::gateOf(const DeviceIndex &index, int id) const
{
    const auto it = cycleStatuses.constFind(index);
    if (it == cycleStatuses.constEnd() || id < 0 || id >= it->gates.size())
        return HovGateStatus{};
    return it->gates.at(id);
}

int HovHistModel::columnCount(const QModelIndex &) const
{
    return ColumnCount;
}

QVariant HovHistModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return QVariant();
    return headerTexts().at(section);
}

Qt::ItemFlags HovHistModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags result = QAbstractItemModel::flags(index);
    if (!itemOf(index))
        return result;
    if (index.column() == int(HovHistColumns::Name))
        result |= Qt::ItemIsEditable;
    if (isCheckColumn(index.column()))
        result |= Qt::ItemIsUserCheckable;
    return result;
}

QVariant HovHistModel::data(const QModelIndex &index, int role) const
{
    const HovModelItem *item = itemOf(index);
    if (!item)
        return QVariant();
    const int column = index.column();
    const int h = item->id;
    // Board rows carry the id -1, histogram rows their number from 0.
    const bool boardRow = h < 0;
    const ModularDeviceConfig &cfg = boardConfig(item->index);
    const HovCoreConfig &core = cfg.hovCoreConfig;

    switch (role) {
    case Qt::DisplayRole:
        if (boardRow) {
            if (column == int(HovHistColumns::Name))
                return item->index.getSerialStr();
            if (column == int(HovHistColumns::CeLut))
                return int(core.inputs.value(0).ceLut);
            // On a board row the look-up tables of histogram 0 stand for the whole board.
            if (column == int(HovHistColumns::GateLut))
                return int(core.inputs.value(0).gateLut);
            return QVariant();
        } else {
            const HovGateStatus gate = gateOf(item->index, h);
            const quint64 curStates = cycleStatuses.value(item->index).curStates;
            switch (HovHistColumns(column)) {
            case HovHistColumns::Name:
                return getHovHistDisplayName(core.hist, h);
            case HovHistColumns::CurState:
                // curStates holds one bit per histogram. The h < 64 test comes first because
                // shifting a 64-bit value by 64 or more is undefined. With curStates = 5 (binary
                // 101), histograms 0 and 2 show the check mark and histogram 1 the cross.
                return (h < 64 && (curStates >> h) & 1u) ? QString(QChar(0x2713)) : QString(QChar(0x2715));
            case HovHistColumns::GateCnt:
                // %L1 groups the digits by the default locale, so 1234567 reads 1,234,567 in an
                // English one.
                return QStringLiteral("%L1").arg(gate.activeGateCnt);
            case HovHistColumns::CycleCnt:
                return QStringLiteral("%L1").arg(gate.fullGateCnt);
            case HovHistColumns::GateNumber:
                return QStringLiteral("%L1").arg(gate.gateCnt);
            case HovHistColumns::LastStart:
                return gateDateText(gate.lastGateStart());
            case HovHistColumns::LastEnd:
                return gateDateText(gate.lastGateEnd());
            case HovHistColumns::GateWidth:
                // The width counts as valid only while the gate is open; a closed gate shows "-".
                return hovGateSecondsText(gate.curGateTime, gate.gateOpen);
            case HovHistColumns::CyclePeriod:
                return hovGateSecondsText(gate.cyclePeriod, gate.cyclePeriodValid);
            default:
                return QVariant();
            }
        }
    case Qt::EditRole:
        // A board row offers histogram 0's values for editing even when the other histograms
        // differ; writing one back in setData() sets it for all of them.
        if (boardRow) {
            switch (HovHistColumns(column)) {
            case HovHistColumns::Name:
                return core.hist.plotConfigs.value(0).name;
            case HovHistColumns::PlotSliceTime:
                return uint(core.hist.plotConfigs.value(0).sliceTime);
            case HovHistColumns::CeLut:
                return int(core.inputs.value(0).ceLut);
            case HovHistColumns::GateLut:
                return int(core.inputs.value(0).gateLut);
            default:
                return QVariant();
            }
        } else {
            // Without a plot entry the row has no edit value in any column, not even for its input
            // settings.
            if (!core.hist.plotConfigs.contains(h))
                return QVariant();
            switch (HovHistColumns(column)) {
            case HovHistColumns::Name:
                return core.hist.plotConfigs.value(h).name;
            case HovHistColumns::CeLut:
                return int(core.inputs.value(h).ceLut);
            case HovHistColumns::GateLut:
                return int(core.inputs.value(h).gateLut);
            case HovHistColumns::Ch:
                return int(core.inputs.value(h).ch);
            case HovHistColumns::PlotSliceTime:
                return uint(core.hist.plotConfigs.value(h).sliceTime);
            case HovHistColumns::Type:
                // The && makes this a bool: any nonzero type reads as true, and setData() writes
                // back 1 or 0.
                return core.hist.logConfigs.contains(h) && core.hist.logConfigs.value(h).type;
            default:
                return QVariant();
            }
        }
    case Qt::TextAlignmentRole:
        if (column >= int(HovHistColumns::CurState) && column <= int(HovHistColumns::GateNumber))
            return RightAligned;
        return QVariant();
    case Qt::ForegroundRole:
        if (boardRow)
            return QVariant();
        if (column == int(HovHistColumns::CurState)) {
            const quint64 curStates = cycleStatuses.value(item->index).curStates;
            if (h < 64 && (curStates >> h) & 1u)
                return QColor(Qt::darkGreen);
            return QVariant(); // the view's default colour
        }
        if (column == int(HovHistColumns::LastStart) || column == int(HovHistColumns::LastEnd)) {
            const HovGateStatus gate = gateOf(item->index, h);
            const bool valid =
                column == int(HovHistColumns::LastStart) ? gate.lastGateStart().valid : gate.lastGateEnd().valid;
            return QColor(valid ? Qt::darkGreen : Qt::red);
        }
        return QVariant();
    case Qt::CheckStateRole: {
        if (!isCheckColumn(column))
            return QVariant();
        const HovHistColumns checkColumn = HovHistColumns(column);
        if (!boardRow)
            return getBoolFromConfig(core, checkColumn, h) ? Qt::Checked : Qt::Unchecked;
        // The board's box compares the other histograms with number 0: on, on, off gives a partial
        // check, and all alike gives that common state. A board without histogram rows skips the
        // loop and shows what getBoolFromConfig() returns for id 0.
        const bool first = getBoolFromConfig(core, checkColumn, 0);
        for (int id = 1; id < item->children.size(); ++id)
            if (getBoolFromConfig(core, checkColumn, id) != first)
                return Qt::PartiallyChecked;
        return first ? Qt::Checked : Qt::Unchecked;
    }
    default:
        return QVariant();
    }
}

// Returns false without having changed or announced anything when the row, role or column cannot
// be written. Otherwise the edit goes into the model's own copy first.
bool HovHistModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const HovModelItem *item = itemOf(index);
    // A board missing from the configuration is shown with the common settings by boardConfig(),
    // but it cannot be edited through them.
    if (!item || !config.deviceConfigs.contains(item->index))
        return false;
    ModularDeviceConfig &cfg = config.findDevice(item->index);
    HovCoreConfig &core = cfg.hovCoreConfig;
    const int column = index.column();
    const int h = item->id;
    const bool boardRow = h < 0;

    if (role == Qt::CheckStateRole) {
        if (!isCheckColumn(column))
            return false;
        // Qt::Checked is 2 and Qt::Unchecked is 0, so toBool() tells them apart; a partial check
        // would count as true.
        const bool flag = value.toBool();
        if (boardRow) {
            // Runs over the row's children, so a histogram without a stored entry gets one here.
            for (int id = 0; id < item->children.size(); ++id)
                setBoolToConfig(&core, HovHistColumns(column), id, flag);
        } else {
            setBoolToConfig(&core, HovHistColumns(column), h, flag);
        }
    } else if (role == Qt::EditRole) {
        if (boardRow) {
            switch (HovHistColumns(column)) {
            case HovHistColumns::PlotSliceTime:
                // Unlike the check columns, the board-wide number edits walk the stored entries
                // and create none.
                for (auto it = core.hist.plotConfigs.begin(); it != core.hist.plotConfigs.end(); ++it)
                    it->sliceTime = value.toUInt();
                break;
            case HovHistColumns::CeLut:
                // Stored in 16 bits, so the highest value that fits is 65535.
                for (auto it = core.inputs.begin(); it != core.inputs.end(); ++it)
                    it->ceLut = quint16(value.toUInt());
                break;
            case HovHistColumns::GateLut:
                for (auto it = core.inputs.begin(); it != core.inputs.end(); ++it)
                    it->gateLut = quint16(value.toUInt());
                break;
            default:
                return false;
            }
        } else {
            switch (HovHistColumns(column)) {
            case HovHistColumns::Name:
                core.hist.plotConfigs[h].name = value.toString();
                break;
            case HovHistColumns::CeLut:
                core.inputs[h].ceLut = quint16(value.toUInt());
                break;
            case HovHistColumns::GateLut:
                core.inputs[h].gateLut = quint16(value.toUInt());
                break;
            case HovHistColumns::Ch:
                core.inputs[h].ch = quint16(value.toUInt());
                break;
            case HovHistColumns::PlotSliceTime:
                core.hist.plotConfigs[h].sliceTime = value.toUInt();
                break;
            case HovHistColumns::Type:
                core.hist.logConfigs[h].type = value.toBool() ? 1 : 0;
                break;
            default:
                return false;
            }
        }
    } else {
        return false;
    }

    // The views hear of the change before the configuration goes out. If the same configuration
    // then comes back through setConfig(), it equals the copy and is dropped there, so an edit
    // does not rebuild the table and lose its open editors.
    columnDataChanged(HovHistColumns(column));
    emit configChanged(config);
    return true;
}

// Announces one column on every board. Board rows are included for settings because they summarise
// their histograms: one changed flag can turn the board's box to partial.
void HovHistModel::columnDataChanged(HovHistColumns column)
{
    const int c = int(column);
    QVector<int> roles;
    bool boardRows = true;
    if (column == HovHistColumns::Name) {
        roles = {Qt::DisplayRole, Qt::EditRole};
    } else if (isCheckColumn(c)) {
        roles = {Qt::CheckStateRole};
    } else if (c >= int(HovHistColumns::CeLut) && c <= int(HovHistColumns::PlotSliceTime)) {
        roles = {Qt::EditRole};
    } else if (c >= int(HovHistColumns::CurState) && c <= int(HovHistColumns::GateNumber)) {
        roles = {Qt::DisplayRole};
        if (column == HovHistColumns::CurState)
            roles.append(Qt::ForegroundRole);
        // These columns are empty on board rows, so only the histogram rows are announced.
        boardRows = false;
    } else {
        return;
    }
    for (int r = 0; r < rootItem->children.size(); ++r) {
        const QModelIndex board = index(r, 0);
        if (boardRows)
            emit dataChanged(index(r, c), index(r, c), roles);
        const int n = rootItem->children.at(r)->children.size();
        if (n > 0)
            emit dataChanged(index(0, c, board), index(n - 1, c, board), roles);
    }
}

// The two corners of a dataChanged range must share a parent, so each board row and its block of
// histograms are announced separately. Two boards with 16 histograms each give four signals.
void HovHistModel::announceAllRows(const QVector<int> &roles)
{
    for (int r = 0; r < rootItem->children.size(); ++r) {
        emit dataChanged(index(r, 0), index(r, ColumnCount - 1), roles);
        const QModelIndex board = index(r, 0);
        const int n = rootItem->children.at(r)->children.size();
        // The test for n > 0 in the enclosing condition matters: with no rows, n - 1 would be -1
        // and give an invalid index.
        if (n > 0)
            emit dataChanged(index(0, 0, board), index(n - 1, ColumnCount - 1, board), roles);
    }
}

void HovHistModel::setConfig(const ConfigKey &, const BaseDeviceAppConfig &newConfig)
{
    if (newConfig == config)
        return;
    // Both sets are taken before config is overwritten; afterwards the old one could not be found.
    const QSet<DeviceIndex> oldSet = config.getDeviceIndexEnabledMap().getEnabled();
    const QSet<DeviceIndex> newSet = newConfig.getDeviceIndexEnabledMap().getEnabled();
    config = newConfig;

    QMap<DeviceIndex, int> counts;
    for (const DeviceIndex &board : newSet)
        counts.insert(board, config.findDevice(board).hovCoreConfig.hist.plotConfigs.size());

    // With the same boards and row counts the tree stays as it is, which keeps the expanded rows
    // and open editors that a reset would drop. A renamed histogram ends here, while a board going
    // from 8 to 16 histograms goes on to the rebuild.
    if (oldSet == newSet && counts == rowCounts) {
        announceAllRows({Qt::DisplayRole});
        return;
    }

    rowCounts = counts;
    // The items may be replaced only between beginResetModel() and endResetModel(), so that the
    // views give up their indexes to the old rows.
    beginResetModel();
    rootItem->clearChildren();
    for (const DeviceIndex &board : sortedBoards(newSet)) {
        HovModelItem *boardItem = rootItem->appendChild(board, -1);
        // The ids run from 0 to the count less one and are later used as keys into the plot and
        // input maps. This relies on gapless plot numbers, as fitHovConfigToBuildParams() fills
        // them.
        for (int id = 0; id < counts.value(board); ++id)
            boardItem->appendChild(board, id);
    }
    endResetModel();
}

void HovHistModel::cycleStatusUpdated(const DeviceIndex &devIndex, const HovCycleStatus &newSt)
{
    // Stored even when the board has no row, so its counters are there as soon as a later
    // setConfig() adds it.
    cycleStatuses.insert(devIndex, newSt);
    for (int r = 0; r < rootItem->children.size(); ++r) {
        const HovModelItem *board = rootItem->children.at(r);
        if (board->index != devIndex)
            continue;
        const int n = board->children.size();
        if (n > 0) {
            const QModelIndex parentIndex = index(r, 0);
            // One range covers all status columns of the board's histograms. The foreground role
            // goes along because the state and the start and end times change colour with the
            // status.
            emit dataChanged(index(0, int(HovHistColumns::CurState), parentIndex),
                             index(n - 1, int(HovHistColumns::GateNumber), parentIndex),
                             {Qt::DisplayRole, Qt::ForegroundRole});
        }
        // A board has a single row at the top level, so the search ends at the first match.
        return;
    }
}
