/*
 * Shows per-channel settings and link status of boards as a tree, and writes edits back into the
 * held configuration. The rows come from the channel counts that a subclass's buildNchMap takes
 * out of config; nodes carry only a board index and a channel number, so each cell is looked up
 * afresh in config or in the status maps. New SFP build parameters can resize the enable vectors
 * and so rebuild the tree, while link status arrives separately and changes cell contents, not
 * rows. The counter column needs two maps, the latest status and a base copied from it. A subclass
 * fills the two program columns through hooks.
 */
#include "LinkChannelTreeModel.h"

#include <QColor>

// Only a bare root is made here: buildNchMap is pure virtual, and the subclass that implements it
// does not exist yet while this constructor runs.
LinkChannelTreeModel::LinkChannelTreeModel(DeviceId kind, QObject *parent)
    : ConfigTreeModel(new LinkChannelTreeItem, ColumnCount, defaultCommitDelayMs, parent), m_kind(kind)
{}

LinkChannelTreeModel::~LinkChannelTreeModel() = default;

// ---- tree ----

bool LinkChannelTreeModel::sameNchMaps(const QMap<DeviceIndex, int> &a, const QMap<DeviceIndex, int> &b)
{
    // The loop below tests only ia against its end, so equal sizes are what keeps ib inside b.
    if (a.size() != b.size())
        return false;
    // Two keys are equal when neither sorts before the other, the same test QMap uses for its
    // keys.
    for (auto ia = a.cbegin(), ib = b.cbegin(); ia != a.cend(); ++ia, ++ib)
        if (ia.key() < ib.key() || ib.key() < ia.key() || ia.value() != ib.value())
            return false;
    return true;
}

// Counts of 2 and 1 for two boards give "All" with two board rows, holding channels 0 and 1 and
// channel 0. A count of 0 still gives a board row, without children; an empty map gives no rows,
// not even "All". Items are replaced between the begin and end calls, so no item pointer may be
// kept across a reset.
void LinkChannelTreeModel::doReset()
{
    beginResetModel();
    root()->deleteChildren();
    const QMap<DeviceIndex, int> nchMap = buildNchMap(config);
    if (!nchMap.isEmpty()) {
        LinkChannelTreeItem *all = static_cast<LinkChannelTreeItem *>(root())->append(DeviceIndex{0, 0}, -1);
        for (auto it = nchMap.cbegin(); it != nchMap.cend(); ++it) {
            LinkChannelTreeItem *board = all->append(it.key(), -1);
            for (int ch = 0; ch < it.value(); ++ch)
                board->append(it.key(), ch);
        }
    }
    endResetModel();
}

// ---- configuration ----

ModularDeviceConfig *LinkChannelTreeModel::boardConfig(const DeviceIndex &index)
{
    // The pointer handed out goes into the map itself: use it at once, and not after config is
    // assigned or the entry removed.
    const auto it = config.deviceConfigs.find(index);
    return it == config.deviceConfigs.end() ? nullptr : &it.value();
}

const ModularDeviceConfig *LinkChannelTreeModel::boardConfig(const DeviceIndex &index) const
{
    const auto it = config.deviceConfigs.constFind(index);
    return it == config.deviceConfigs.constEnd() ? nullptr : &it.value();
}

bool LinkChannelTreeModel::shownValuesDiffer(const ModularDeviceConfig &held, const ModularDeviceConfig &incoming) const
{
    return held.gix16SfpTofEn != incoming.gix16SfpTofEn || held.gix16SfpLumEn != incoming.gix16SfpLumEn;
}

bool LinkChannelTreeModel::needsRebuild(const BaseDeviceAppConfig &next) const
{
    return !sameNchMaps(buildNchMap(config), buildNchMap(next));
}

// Walks the held boards only. A board found just in next is not noticed here; it counts through
// needsRebuild if buildNchMap gives it a row.
bool LinkChannelTreeModel::shownValuesChanged(const BaseDeviceAppConfig &next) const
{
    for (auto it = config.deviceConfigs.cbegin(); it != config.deviceConfigs.cend(); ++it) {
        const auto incoming = next.deviceConfigs.constFind(it.key());
        if (incoming == next.deviceConfigs.constEnd() || shownValuesDiffer(it.value(), incoming.value()))
            return true;
    }
    return false;
}

void LinkChannelTreeModel::setGix16SfpTrigBp(const DeviceIndex &index, const Gix16SfpTriggerBuildParams &bp)
{
    // The parameters go to storeParams before the board is looked up, so those of a board without
    // an entry in config are handed over too.
    if (!acceptsKind(index) || !storeParams(&trigBpMap, index, bp))
        return;
    ModularDeviceConfig *board = boardConfig(index);
    if (!board)
        return;
    // Both, not just the first that differs: no short-circuit.
    const bool tof = resizeFlags(&board->gix16SfpTofEn, bp.nch, true);
    const bool lum = resizeFlags(&board->gix16SfpLumEn, bp.nch, true);
    if (tof || lum)
        rebuildAndCommit();
}

// ---- link status and counters ----

void LinkChannelTreeModel::setGixDecDesStatus(const DeviceIndex &index, const GixDecDesStatus &status)
{
    // Status of a board without an entry in config is dropped, not kept for later.
    if (!acceptsKind(index) || !boardConfig(index))
        return;
    statusMap.insert(index, status);
    sendDataChanged({Qt::DisplayRole});
}

void LinkChannelTreeModel::resetCounters()
{
    // A snapshot of every board at once; later inserts into statusMap leave it as it is. A board
    // with no status yet gets no base.
    baseStatusMap = statusMap;
    sendDataChanged({});
}

void LinkChannelTreeModel::onDeviceConnected(const DeviceIndex &index)
{
    // No check of the kind is needed, as removing an absent key does nothing.
    baseStatusMap.remove(index);
    sendDataChanged({});
}

// Null for "All" and board rows, for a board without status in the chosen map, and for a channel
// beyond those reported. The pointer goes into the map, so it must not outlive the next change of
// that map.
const GixDecDesChStatus *LinkChannelTreeModel::getChStatusPtr(const LinkChannelTreeItem *item, bool base) const
{
    if (item->ch < 0)
        return nullptr;
    const QMap<DeviceIndex, GixDecDesStatus> &map = base ? baseStatusMap : statusMap;
    const auto it = map.constFind(item->index);
    if (it == map.constEnd() || item->ch >= it->size())
        return nullptr;
    return &it->at(item->ch);
}

// The base is looked up only when there is a current value, so second is never set without first.
QPair<std::optional<quint32>, std::optional<quint32>> LinkChannelTreeModel::getCounterPair(const LinkChannelTreeItem *item) const
{
    QPair<std::optional<quint32>, std::optional<quint32>> pair;
    if (const GixDecDesChStatus *current = getChStatusPtr(item, false)) {
        pair.first = current->rxCodeErrCnt;
        if (const GixDecDesChStatus *base = getChStatusPtr(item, true))
            pair.second = base->rxCodeErrCnt;
    }
    return pair;
}

QVariant LinkChannelTreeModel::statusData(const LinkChannelTreeItem *item, int column, int role) const
{
    const GixDecDesChStatus *status = getChStatusPtr(item, false);
    if (!status)
        return {};
    if (role == Qt::DisplayRole) {
        switch (column) {
        case StatusColumn:
            // Binary, padded with zeros to three digits: a status of 1 reads "001", one of 5
            // "101". Longer values are not cut.
            return status->isOk() ? QStringLiteral("Ok") : QStringLiteral("%1").arg(status->status, 3, 2, QLatin1Char('0'));
        case BitSlipColumn:
            return int(status->bitSlip);
        case IDelayColumn:
            return int(status->iDelay);
        case RxCodeErrCntColumn: {
            const auto counters = getCounterPair(item);
            return counterText(counters.first, counters.second);
        }
        default:
            return {};
        }
    }
    if (role == Qt::ToolTipRole) {
        if (column == StatusColumn)
            return status->getStatusStringList().join(QLatin1Char('\n'));
        if (column == RxCodeErrCntColumn) {
            const auto counters = getCounterPair(item);
            return counterToolTip(counters.first, counters.second);
        }
    }
    if (role == Qt::ForegroundRole && column == StatusColumn && !status->isOk())
        return QColor(Qt::red);
    return {};
}

// ---- check states ----

const QVector<bool> *LinkChannelTreeModel::checkVector(const ModularDeviceConfig &board, int column) const
{
    if (column == TofEnColumn)
        return &board.gix16SfpTofEn;
    if (column == LumEnColumn)
        return &board.gix16SfpLumEn;
    return nullptr;
}

QVector<bool> *LinkChannelTreeModel::checkVector(ModularDeviceConfig &board, int column) const
{
    // Casting const away is sound because board came in non-const. A subclass overrides only the
    // const overload, and reads and writes then use the same vector.
    return const_cast<QVector<bool> *>(checkVector(const_cast<const ModularDeviceConfig &>(board), column));
}

// Works from the channels up. Enables true, true, false make the board row partially checked, and
// "All" with it, even if the other boards are fully checked. Rows without a state are skipped; if
// none has one, the result is empty and no box is drawn.
std::optional<Qt::CheckState> LinkChannelTreeModel::getRecursiveState(const LinkChannelTreeItem *item, int column) const
{
    if (!item->children.isEmpty()) {
        std::optional<Qt::CheckState> common;
        for (int row = 0; row < item->children.size(); ++row) {
            const std::optional<Qt::CheckState> state = getRecursiveState(item->child(row), column);
            if (!state)
                continue;
            if (!common)
                common = state;
            else if (*common != *state)
                return Qt::PartiallyChecked;
        }
        return common;
    }
    const ModularDeviceConfig *board = boardConfig(item->index);
    if (!board)
        return std::nullopt;
    const QVector<bool> *enables = checkVector(*board, column);
    if (!enables)
        return std::nullopt;
    // Reached by a board row with no channels below it: it has a box, unchecked.
    if (item->ch < 0)
        return Qt::Unchecked;
    // The vector may be shorter than the rows; such a channel shows no box rather than a false
    // value.
    if (item->ch >= enables->size())
        return std::nullopt;
    return enables->at(item->ch) ? Qt::Checked : Qt::Unchecked;
}

// ---- the model interface ----

QVariant LinkChannelTreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const LinkChannelTreeItem *item = linkItem(index);
    const int column = index.column();
    if (role == Qt::UserRole)
        return spinBoxMaximum;
    // Asked before the roles below, so the hook gets every role but Qt::UserRole, and for "All"
    // and board rows as well as channels.
    if (column == ProgramColumn1 || column == ProgramColumn2)
        return programData(item, column, role);
    if (role == Qt::DisplayRole && column == NameColumn) {
        if (item->index.deviceId == 0 || item->index.serial == 0)
            return QStringLiteral("All");
        return item->ch < 0 ? item->index.getSerialStr() : QString::number(item->ch);
    }
    if (role == Qt::CheckStateRole) {
        if (column != TofEnColumn && column != LumEnColumn)
            return {};
        const std::optional<Qt::CheckState> state = getRecursiveState(item, column);
        return state ? QVariant(int(*state)) : QVariant();
    }
    if (column >= StatusColumn)
        return statusData(item, column, role);
    return {};
}

bool LinkChannelTreeModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Not editable: no edit is taken, whichever way it comes (a persistent editor, a check box).
    if (!index.isValid() || !isEditable())
        return false;
    const LinkChannelTreeItem *item = linkItem(index);
    ModularDeviceConfig *board = boardConfig(item->index);
    if (!board)
        return false;
    const int column = index.column();
    // This path returns without restartCommitTimer and before the check for board rows, so a
    // setProgramData override has to see to both itself.
    if (role == Qt::EditRole)
        return (column == ProgramColumn1 || column == ProgramColumn2) && setProgramData(item, column, value, role);
    if (role != Qt::CheckStateRole)
        return false;
    // A board row stores no enable: its value goes through setData again for the cells below, each
    // of which restarts the timer.
    if (item->ch < 0)
        return setChildCells(index, [&](const QModelIndex &cell) { return setData(cell, value, role); });
    QVector<bool> *enables = checkVector(*board, column);
    // Refuses the cells for which getRecursiveState shows no box. In the write below only
    // Qt::Checked sets the enable; a partial state clears it.
    if (!enables || item->ch >= enables->size())
        return false;
    (*enables)[item->ch] = value.toInt() == Qt::Checked;
    restartCommitTimer();
    return true;
}

// The defaults of the four hooks leave columns 1 and 2 blank and refuse edits. To make them
// editable a subclass needs programFlags as well as setProgramData.
QString LinkChannelTreeModel::programHeader(int) const
{
    return {};
}

QVariant LinkChannelTreeModel::programData(const LinkChannelTreeItem *, int, int) const
{
    return {};
}

bool LinkChannelTreeModel::setProgramData(const LinkChannelTreeItem *, int, const QVariant &, int)
{
    return false;
}

Qt::ItemFlags LinkChannelTreeModel::programFlags(const LinkChannelTreeItem *, int) const
{
    return Qt::NoItemFlags;
}

QVariant LinkChannelTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case NameColumn:
        return QStringLiteral("Name");
    case ProgramColumn1:
    case ProgramColumn2:
        return programHeader(section);
    case TofEnColumn:
        return QStringLiteral("TOF en");
    case LumEnColumn:
        return QStringLiteral("Lum en");
    case StatusColumn:
        return QStringLiteral("Status");
    case BitSlipColumn:
        return QStringLiteral("BitSlip");
    case IDelayColumn:
        return QStringLiteral("iDelay");
    case RxCodeErrCntColumn:
        return QStringLiteral("Rx code err cnt");
    default:
        return {};
    }
}

Qt::ItemFlags LinkChannelTreeModel::cellFlags(const QModelIndex &index) const
{
    const int column = index.column();
    if (column == ProgramColumn1 || column == ProgramColumn2)
        return programFlags(linkItem(index), column);
    // Given to every row, including channels whose vector is too short; there data returns no
    // state and setData refuses.
    if (column == TofEnColumn || column == LumEnColumn)
        return Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;
    return Qt::NoItemFlags;
}
