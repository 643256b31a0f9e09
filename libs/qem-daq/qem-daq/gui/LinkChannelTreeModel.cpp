/*
 * Keeps a tree of boards and link channels in step with a copy of the application configuration
 * and with the link status reported by the devices. setConfig compares the incoming configuration
 * with the held one and rebuilds the tree, repaints it or does neither, depending on what the rows
 * show. Edits through setData go into the held copy and start a timer, whose timeout refreshes the
 * check states and sends the configuration out. Status blocks are stored per board beside the
 * configuration, and the error counter is shown relative to a stored earlier block. Indexes carry
 * raw item pointers, so a rebuild must run inside a model reset.
 */
#include "LinkChannelTreeModel.h"

#include <QColor>
#include <QTimer>

// The timer is a child of the model and is deleted with it. It calls postCheckStateChange once per
// start, so edits that follow each other within the delay leave as one configuration.
LinkChannelTreeModel::LinkChannelTreeModel(DeviceId kind, QObject *parent)
    : QAbstractItemModel(parent), commitTimer(new QTimer(this)), m_kind(kind)
{
    commitTimer->setSingleShot(true);
    commitTimer->setInterval(defaultCommitDelayMs);
    connect(commitTimer, &QTimer::timeout, this, &LinkChannelTreeModel::postCheckStateChange);
}

LinkChannelTreeModel::~LinkChannelTreeModel() = default;

int LinkChannelTreeModel::commitDelay() const
{
    return commitTimer->interval();
}

void LinkChannelTreeModel::setCommitDelay(int ms)
{
    commitTimer->setInterval(ms);
}

// ---- tree ----

LinkChannelTreeItem *LinkChannelTreeModel::itemOf(const QModelIndex &index) const
{
    // An invalid index stands for the root, which lets the other methods treat the top level like
    // any other parent. The pointer is good only until the next doReset, which deletes the items.
    return index.isValid() ? static_cast<LinkChannelTreeItem *>(index.internalPointer())
                           : const_cast<LinkChannelTreeItem *>(&rootItem);
}

QModelIndex LinkChannelTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    // A parent in any column is taken here, while rowCount reports children under column 0 only.
    // setData relies on this when it goes from a check box of a board row to the rows below.
    if (column < 0 || column >= ColumnCount || (parent.isValid() && parent.model() != this))
        return {};
    const LinkChannelTreeItem *parentItem = itemOf(parent);
    if (row < 0 || row >= parentItem->children.size())
        return {};
    return createIndex(row, column, parentItem->children.at(row));
}

QModelIndex LinkChannelTreeModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return {};
    const LinkChannelTreeItem *parentItem = itemOf(child)->parent;
    // Children of the root are top-level rows, and Qt expects an invalid parent for them. The root
    // itself never gets an index.
    if (!parentItem || parentItem == &rootItem)
        return {};
    return createIndex(parentItem->row(), 0, const_cast<LinkChannelTreeItem *>(parentItem));
}

int LinkChannelTreeModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return itemOf(parent)->children.size();
}

int LinkChannelTreeModel::columnCount(const QModelIndex &) const
{
    return ColumnCount;
}

// Both maps iterate in key order, so one pass in step is enough once the sizes match. Two keys
// count as equal when neither is less than the other. The same boards with 16 and 8 channels
// differ.
bool LinkChannelTreeModel::sameNchMaps(const QMap<DeviceIndex, int> &a, const QMap<DeviceIndex, int> &b)
{
    if (a.size() != b.size())
        return false;
    for (auto ia = a.cbegin(), ib = b.cbegin(); ia != a.cend(); ++ia, ++ib)
        if (ia.key() < ib.key() || ib.key() < ia.key() || ia.value() != ib.value())
            return false;
    return true;
}

// beginResetModel comes before the items are deleted, since indexes held by views point at them.
// The list is cleared after qDeleteAll, which leaves the dead pointers in it, and the root would
// otherwise delete them again later. An empty map leaves the tree without even the "All" row. Two
// boards of 16 channels give 1 + 2 + 32 = 35 rows.
void LinkChannelTreeModel::doReset()
{
    beginResetModel();
    qDeleteAll(rootItem.children);
    rootItem.children.clear();
    const QMap<DeviceIndex, int> nchMap = buildNchMap(config);
    if (!nchMap.isEmpty()) {
        LinkChannelTreeItem *all = rootItem.append(DeviceIndex{0, 0}, -1);
        for (auto it = nchMap.cbegin(); it != nchMap.cend(); ++it) {
            LinkChannelTreeItem *board = all->append(it.key(), -1);
            for (int ch = 0; ch < it.value(); ++ch)
                board->append(it.key(), ch);
        }
    }
    endResetModel();
}

// The recursion is needed because one dataChanged covers only rows with a common parent. It ends
// at channel rows, whose row count is 0. An empty role list tells views that all roles may have
// changed.
void LinkChannelTreeModel::sendDataChanged(const QVector<int> &roles, const QModelIndex &parent)
{
    const int rows = rowCount(parent);
    if (rows <= 0)
        return;
    emit dataChanged(index(0, 0, parent), index(rows - 1, ColumnCount - 1, parent), roles);
    for (int row = 0; row < rows; ++row)
        sendDataChanged(roles, index(row, 0, parent));
}

void LinkChannelTreeModel::setEditable(bool value)
{
    if (value == editable)
        return;
    editable = value;
    // flags depends on editable too, and the repaint makes views ask for it again.
    sendDataChanged({});
}

// ---- configuration ----

ModularDeviceConfig *LinkChannelTreeModel::boardConfig(const DeviceIndex &index)
{
    const auto it = config.deviceConfigs.find(index);
    return it == config.deviceConfigs.end() ? nullptr : &it.value();
}

const ModularDeviceConfig *LinkChannelTreeModel::boardConfig(const DeviceIndex &index) const
{
    const auto it = config.deviceConfigs.constFind(index);
    return it == config.deviceConfigs.constEnd() ? nullptr : &it.value();
}

// An override that shows further values in the program columns has to compare those as well, or
// setConfig won't repaint them.
bool LinkChannelTreeModel::shownValuesDiffer(const ModularDeviceConfig &held, const ModularDeviceConfig &incoming) const
{
    return held.gix16SfpTofEn != incoming.gix16SfpTofEn || held.gix16SfpLumEn != incoming.gix16SfpLumEn;
}

void LinkChannelTreeModel::setConfig(const ConfigKey &, const BaseDeviceAppConfig &newConfig)
{
    if (newConfig == config)
        return;
    // The comparison needs the old configuration, so it has to run before config is overwritten.
    const bool rebuild = !sameNchMaps(buildNchMap(config), buildNchMap(newConfig));
    bool changed = false;
    // With the rows unchanged, a repaint is needed only if a held board is gone from the new
    // configuration or shows other values. The loop stops at the first such board.
    if (!rebuild)
        for (auto it = config.deviceConfigs.cbegin(); it != config.deviceConfigs.cend() && !changed; ++it) {
            const auto incoming = newConfig.deviceConfigs.constFind(it.key());
            changed = incoming == newConfig.deviceConfigs.constEnd() || shownValuesDiffer(it.value(), incoming.value());
        }
    // The new configuration is stored even if nothing visible changed, since the next commit sends
    // the whole of it and must not bring old settings back.
    config = newConfig;
    if (rebuild)
        doReset();
    else if (changed)
        sendDataChanged({});
}

void LinkChannelTreeModel::setGix16SfpTrigBp(const DeviceIndex &index, const Gix16SfpTriggerBuildParams &bp)
{
    if (!acceptsKind(index))
        return;
    const auto known = trigBpMap.constFind(index);
    // Repeated parameters stop here, so a device that reports the same build again causes neither
    // a reset nor a new configChanged.
    if (known != trigBpMap.constEnd() && *known == bp)
        return;
    trigBpMap.insert(index, bp);
    ModularDeviceConfig *board = boardConfig(index);
    const int n = bp.nch;
    if (!board || (board->gix16SfpTofEn.size() == n && board->gix16SfpLumEn.size() == n))
        return;
    // Both vectors are brought to n elements. Surplus ones are cut off, and missing ones are
    // appended one by one because resize would fill them with false. With n = 16, a vector of 12
    // gains four true elements and one of 20 loses its last four.
    for (QVector<bool> *enables : {&board->gix16SfpTofEn, &board->gix16SfpLumEn}) {
        if (enables->size() > n)
            enables->resize(n);
        while (enables->size() < n)
            enables->append(true);
    }
    // The rows are rebuilt first, as a subclass may derive its channel counts from these vectors.
    // The configuration then goes out at once, without waiting for the commit timer.
    doReset();
    postCheckStateChange();
}

// The whole tree is refreshed because one channel's box can change the common state shown on the
// rows above it.
void LinkChannelTreeModel::postCheckStateChange()
{
    sendDataChanged({Qt::CheckStateRole});
    emit configChanged(config);
}

// Starting a running QTimer begins its interval anew, so the commit comes one full delay after the
// last edit.
void LinkChannelTreeModel::restartCommit()
{
    commitTimer->start();
}

// ---- link status and counters ----

void LinkChannelTreeModel::setGixDecDesStatus(const DeviceIndex &index, const GixDecDesStatus &status)
{
    // A status of another board kind, or of a board without an entry in config, is dropped.
    if (!acceptsKind(index) || !boardConfig(index))
        return;
    statusMap.insert(index, status);
    sendDataChanged({Qt::DisplayRole});
}

// The current status blocks become the base that counters are subtracted from. A board that hasn't
// reported yet gets no base and is counted from zero.
void LinkChannelTreeModel::resetCounters()
{
    baseStatusMap = statusMap;
    sendDataChanged({});
}

// Without its base the board's counter is shown in full again, which suits a device that restarts
// its count.
void LinkChannelTreeModel::onDeviceConnected(const DeviceIndex &index)
{
    baseStatusMap.remove(index);
    sendDataChanged({});
}

// Null means there is nothing to show: a row that isn't a channel, a board without a status, or a
// status block with fewer channels than the tree. The pointer leads into the map and is good only
// until that map changes.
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

// The second value is set only along with the first, and stays empty while the board has no base.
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
    // Past this check the current counter exists, so the code below may dereference counters.first
    // without a test.
    if (!status)
        return {};
    if (role == Qt::DisplayRole) {
        switch (column) {
        case StatusColumn:
            // A status that isn't ok is written in binary, padded to three digits: 5 gives "101"
            // and 1 gives "001".
            return status->isOk() ? QStringLiteral("Ok") : QStringLiteral("%1").arg(status->status, 3, 2, QLatin1Char('0'));
        case BitSlipColumn:
            return int(status->bitSlip);
        case IDelayColumn:
            return int(status->iDelay);
        case RxCodeErrCntColumn: {
            // With a base of 4294967290 and a current count of 4 the cell shows 10.
            const auto counters = getCounterPair(item);
            // An unsigned 32-bit difference: a counter that wrapped still counts on.
            return QStringLiteral("%L1").arg(quint32(*counters.first - counters.second.value_or(0)));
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
            // The tooltip gives the raw figures behind the cell: "950 - 900" where the cell shows
            // 50, or just "950" without a base. The second arg call fills %L2 because that is the
            // only marker left in its string.
            QString text = QStringLiteral("%L1").arg(*counters.first);
            if (counters.second)
                text += QStringLiteral(" - %L2").arg(*counters.second);
            return text;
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

// Only the const overload is virtual, so one override serves both reading and editing. The
// const_cast is sound because the board came in as non-const.
QVector<bool> *LinkChannelTreeModel::checkVector(ModularDeviceConfig &board, int column) const
{
    return const_cast<QVector<bool> *>(checkVector(const_cast<const ModularDeviceConfig &>(board), column));
}

// An empty result means the row has no check box, and such children are left out of the common
// state. Channels true, true, false give PartiallyChecked, and a partly checked child makes its
// parent partly checked too.
std::optional<Qt::CheckState> LinkChannelTreeModel::getRecursiveState(const LinkChannelTreeItem *item, int column) const
{
    if (!item->children.isEmpty()) {
        std::optional<Qt::CheckState> common;
        for (const LinkChannelTreeItem *child : item->children) {
            const std::optional<Qt::CheckState> state = getRecursiveState(child, column);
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
    // A board row without channels has nothing to combine and shows an unchecked box.
    if (item->ch < 0)
        return Qt::Unchecked;
    // The tree can have more channels than the enable vector has elements, and those channels show
    // no box.
    if (item->ch >= enables->size())
        return std::nullopt;
    return enables->at(item->ch) ? Qt::Checked : Qt::Unchecked;
}

// ---- the model interface ----

QVariant LinkChannelTreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const LinkChannelTreeItem *item = itemOf(index);
    const int column = index.column();
    // Answered before the program columns are asked, so programData never sees this role.
    if (role == Qt::UserRole)
        return spinBoxMaximum;
    if (column == ProgramColumn1 || column == ProgramColumn2)
        return programData(item, column, role);
    if (role == Qt::DisplayRole && column == NameColumn) {
        // The "All" row is recognised by the zero ids that doReset gives it.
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
    if (!index.isValid() || !editable)
        return false;
    const LinkChannelTreeItem *item = itemOf(index);
    ModularDeviceConfig *board = boardConfig(item->index);
    if (!board)
        return false;
    const int column = index.column();
    // The program hook is called only for a row whose board has an entry in config, but that can
    // be a board row with ch -1. The commit timer isn't started here, so an override that changes
    // config has to call restartCommit itself.
    if (role == Qt::EditRole)
        return (column == ProgramColumn1 || column == ProgramColumn2) && setProgramData(item, column, value, role);
    if (role != Qt::CheckStateRole)
        return false;
    if (item->ch < 0) {
        bool all = true;
        // A board row hands the edit on to its channels. setData stands left of && so that the
        // remaining channels are still set after one has refused.
        for (int row = 0; row < item->children.size(); ++row)
            all = setData(this->index(row, column, index), value, role) && all;
        return all;
    }
    QVector<bool> *enables = checkVector(*board, column);
    if (!enables || item->ch >= enables->size())
        return false;
    (*enables)[item->ch] = value.toInt() == Qt::Checked;
    // No dataChanged is sent here. The rows are refreshed together when the timer fires.
    restartCommit();
    return true;
}

QString LinkChannelTreeModel::programHeader(int) const
{
    return {};
}

QVariant LinkChannelTreeModel::programData(const LinkChannelTreeItem *, int, int) const
{
    return {};
}

// The base class refuses program edits, and the neighbouring defaults leave columns 1 and 2 empty.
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

Qt::ItemFlags LinkChannelTreeModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags result = QAbstractItemModel::flags(index);
    const int column = index.column();
    // The hook can only add flags to those of the base class, not take them away.
    if (column == ProgramColumn1 || column == ProgramColumn2)
        result |= programFlags(itemOf(index), column);
    if (column == TofEnColumn || column == LumEnColumn)
        result |= Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;
    // Clearing ItemIsEnabled comes last so that it also undoes what the hook and the check-box
    // columns have added.
    if (!editable)
        result &= ~Qt::ItemIsEnabled;
    return result;
}
