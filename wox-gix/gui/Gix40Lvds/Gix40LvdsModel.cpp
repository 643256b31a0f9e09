/*
 * Turns the configuration and status of the 40-LVDS units into tree rows and writes edits back
 * into the held configuration. doReset creates the rows from the sizes of the configuration's
 * lists; data and setData then look values up by a row's device index, module and channel, so the
 * rows hold no settings themselves. Build parameters resize those lists and cause a rebuild.
 * Status takes its own path: it waits in the pending maps until processPendingStatus moves it into
 * the shown maps, from which resetCounters takes the counter base.
 */
#include "Gix40LvdsModel.h"

#include "WoxGixDevice.h"

// A channel row takes isModule or isLum and the module number from the row above it, so these
// flags alone do not tell a module row from its channels; code that must tell them apart tests ch.
// The values are copied once, so a row's fields have to be set before its children are created.
Gix40LvdsModelItem *Gix40LvdsModelItem::createChild()
{
    auto *child = new Gix40LvdsModelItem;
    child->index = index;
    child->isModule = isModule;
    child->isLum = isLum;
    child->module = module;
    child->ch = ch;
    child->parent = this;
    children.append(child);
    return child;
}

namespace {

// Element ch, or ch - N for the second half of a module's 2N channels; none beyond.
std::optional<int> enableElement(const Gix40LvdsTofTriggerModConfig &module, int ch)
{
    // With 16 enables, channel 4 and channel 20 both map to element 4, and channel 32 has none. A
    // module without enables accepts no channel at all.
    const int n = module.channelEn.size();
    if (ch < 0 || ch >= 2 * n)
        return std::nullopt;
    return ch >= n ? ch - n : ch;
}

} // namespace

// The root is a Gix40LvdsModelItem like every row made by createChild, which is what makes the
// unchecked casts in lvdsItem and doReset valid.
Gix40LvdsModel::Gix40LvdsModel(QObject *parent)
    : ConfigTreeModel(new Gix40LvdsModelItem, ColumnCount, CommitIntervalMs, parent), statusTimer(new QTimer(this))
{
    connect(statusTimer, &QTimer::timeout, this, &Gix40LvdsModel::processPendingStatus);
    // Single shot, because processPendingStatus starts the next interval itself, and only after it
    // has shown something.
    statusTimer->setSingleShot(true);
    statusTimer->setInterval(StatusIntervalMs);
}

Gix40LvdsModel::~Gix40LvdsModel() = default;

Gix40LvdsModelItem *Gix40LvdsModel::lvdsItem(const QModelIndex &index) const
{
    return static_cast<Gix40LvdsModelItem *>(itemOf(index));
}

// ---- configuration and tree ----

bool Gix40LvdsModel::needsRebuild(const BaseDeviceAppConfig &next) const
{
    // Rows depend on the enabled set and on list sizes alone, so a change of mere values gives
    // false here and is left to shownValuesChanged.
    const QSet<DeviceIndex> enabled = config.getDeviceIndexEnabledMap().getEnabled();
    if (enabled != next.getDeviceIndexEnabledMap().getEnabled())
        return true;
    for (const DeviceIndex &index : enabled) {
        const ModularDeviceConfig &a = config.deviceConfigs[index];
        const ModularDeviceConfig &b = next.deviceConfigs[index];
        if (a.gix40LvdsLumEn.size() != b.gix40LvdsLumEn.size() || a.gix40LvdsTofModules.size() != b.gix40LvdsTofModules.size())
            return true;
        // The module counts are equal at this point, so m is in range for both lists.
        for (int m = 0; m < a.gix40LvdsTofModules.size(); ++m)
            if (a.gix40LvdsTofModules.at(m).channelEn.size() != b.gix40LvdsTofModules.at(m).channelEn.size())
                return true;
    }
    return false;
}

bool Gix40LvdsModel::shownValuesChanged(const BaseDeviceAppConfig &next) const
{
    for (auto it = config.deviceConfigs.cbegin(); it != config.deviceConfigs.cend(); ++it) {
        if (!it.value().enabled)
            continue;
        // Reading through the const reference does not insert: a unit that next lacks compares as
        // a default configuration. Units enabled only in next are not visited here; needsRebuild
        // notices those by the enabled set.
        const ModularDeviceConfig &b = next.deviceConfigs[it.key()];
        const ModularDeviceConfig &a = it.value();
        if (a.gix40LvdsLumEn != b.gix40LvdsLumEn || a.gix40LvdsTofModules != b.gix40LvdsTofModules
            || a.gix40LvdsLumShaper != b.gix40LvdsLumShaper || a.gixDecDesReset != b.gixDecDesReset)
            return true;
    }
    return false;
}

void Gix40LvdsModel::doReset()
{
    // Model indexes held by views refer to the old items, so deleting and rebuilding must both
    // stay between beginResetModel and endResetModel.
    beginResetModel();
    root()->deleteChildren();
    if (!config.getDeviceIndexEnabledMap().getEnabled().isEmpty()) {
        // This row keeps the default device index, which displayData shows as "All". Without an
        // enabled unit the tree stays empty.
        Gix40LvdsModelItem *all = static_cast<Gix40LvdsModelItem *>(root())->createChild();
        for (auto it = config.deviceConfigs.cbegin(); it != config.deviceConfigs.cend(); ++it) {
            if (!it.value().enabled || it.key().deviceId != WoxGixDevice::Gix40LvdsKind)
                continue;
            Gix40LvdsModelItem *unit = all->createChild();
            unit->index = it.key();
            const QVector<Gix40LvdsTofTriggerModConfig> &modules = it.value().gix40LvdsTofModules;
            for (int m = 0; m < modules.size(); ++m) {
                Gix40LvdsModelItem *module = unit->createChild();
                // Set before the channels are created, since they inherit both fields. A module
                // with 16 enables gets 32 channel rows, numbered 0 to 31.
                module->isModule = true;
                module->module = m;
                for (int ch = 0; ch < 2 * modules.at(m).channelEn.size(); ++ch)
                    module->createChild()->ch = ch;
            }
            Gix40LvdsModelItem *lum = unit->createChild();
            lum->isLum = true;
            for (int ch = 0; ch < it.value().gix40LvdsLumEn.size(); ++ch)
                lum->createChild()->ch = ch;
        }
    }
    endResetModel();
}

// ---- build parameters ----

void Gix40LvdsModel::setGixDesDecBp(const DeviceIndex &index, const GixDecDesBuildParams &bp)
{
    // The kind is tested first, so a unit of another kind leaves no entry in decDesBpMap. The
    // parameters are kept even when the configuration does not hold the unit yet; added reset bits
    // start clear.
    if (index.deviceId != WoxGixDevice::Gix40LvdsKind || !storeParams(&decDesBpMap, index, bp))
        return;
    if (config.deviceConfigs.contains(index) && resizeFlags(&config.deviceConfigs[index].gixDecDesReset, bp.nch, false))
        rebuildAndCommit();
}

void Gix40LvdsModel::setGix40LvdsLuminosityBp(const DeviceIndex &index, const Gix40LvdsLuminosityBuildParams &bp)
{
    if (!storeParams(&lumBpMap, index, bp))
        return;
    // Added luminosity enables start set, unlike the reset bits. A list that already has the right
    // length causes neither a rebuild nor a commit.
    if (config.deviceConfigs.contains(index) && resizeFlags(&config.deviceConfigs[index].gix40LvdsLumEn, bp.nch, true))
        rebuildAndCommit();
}

void Gix40LvdsModel::setGix40LvdsTofTriggerBp(const DeviceIndex &index, const Gix40LvdsTofTriggerBuildParams &bp)
{
    if (!storeParams(&tofBpMap, index, bp))
        return;
    if (!config.deviceConfigs.contains(index))
        return;
    QVector<Gix40LvdsTofTriggerModConfig> &modules = config.deviceConfigs[index].gix40LvdsTofModules;
    bool changed = modules.size() != bp.nMod;
    // A smaller count drops the last modules with their shaper and enables; added modules start
    // from their defaults and get their enables in the loop below.
    modules.resize(bp.nMod);
    // The wired channels start enabled, the further enables of the block off.
    for (Gix40LvdsTofTriggerModConfig &module : modules) {
        if (module.channelEn.size() == bp.nChConnected)
            continue;
        const int before = module.channelEn.size();
        // Growing in two steps gives the new flags different values: an empty list with
        // nChConnected 8 and nChEn 16 first gets 8 set flags, then 8 clear ones. qMax keeps this
        // step from cutting a longer list, so 12 existing flags keep their values and only 4 clear
        // ones are added.
        resizeFlags(&module.channelEn, qMax(before, int(bp.nChConnected)), true);
        resizeFlags(&module.channelEn, bp.nChEn, false);
        changed = changed || module.channelEn.size() != before;
    }
    // One rebuild and commit covers all modules, after the last use of the references into the
    // configuration.
    if (changed)
        rebuildAndCommit();
}

// ---- status ----

template <class Status>
void Gix40LvdsModel::queueStatus(const QMap<DeviceIndex, Status> &shown, QMap<DeviceIndex, Status> *pending,
                                 const DeviceIndex &index, const Status &status)
{
    const auto it = shown.constFind(index);
    // The comparison is with the shown status, not with the pending one, because only a difference
    // from the screen is worth an update.
    if (it != shown.cend() && *it == status) {
        // Back to what is shown before the throttle let the last one through: nothing to show.
        pending->remove(index);
        return;
    }
    // A newer status replaces the pending one of the same unit, so states in between are never
    // shown. With the timer idle the status appears at once: one arriving at 0 ms is shown
    // immediately, those at 30 and 60 ms wait, and the later of them appears at about 100 ms.
    pending->insert(index, status);
    if (!statusTimer->isActive())
        processPendingStatus();
}

void Gix40LvdsModel::setGix40LvdsLuminosityStatus(const DeviceIndex &index, const Gix40LvdsLuminosityStatus &status)
{
    queueStatus(lumStatusMap, &pendingLumStatusMap, index, status);
}

void Gix40LvdsModel::setGix40LvdsTofTriggerStatus(const DeviceIndex &index, const Gix40LvdsTofTriggerStatus &status)
{
    queueStatus(tofStatusMap, &pendingTofStatusMap, index, status);
}

void Gix40LvdsModel::processPendingStatus()
{
    // A quiet spell ends the throttle: nothing to show, no new interval.
    if (pendingLumStatusMap.isEmpty() && pendingTofStatusMap.isEmpty())
        return;
    // Entries are merged one by one, so units without a new status keep the one they show.
    for (auto it = pendingLumStatusMap.cbegin(); it != pendingLumStatusMap.cend(); ++it)
        lumStatusMap.insert(it.key(), it.value());
    for (auto it = pendingTofStatusMap.cbegin(); it != pendingTofStatusMap.cend(); ++it)
        tofStatusMap.insert(it.key(), it.value());
    // Emptying the maps lets the next timeout take the early return if nothing has arrived, which
    // leaves the timer stopped and the next status free to show at once.
    pendingLumStatusMap.clear();
    pendingTofStatusMap.clear();
    sendDataChanged({Qt::DisplayRole});
    statusTimer->start();
}

void Gix40LvdsModel::resetCounters()
{
    // The base is taken from the shown status, so it matches the counters on screen; a status
    // still pending will be counted from it once shown.
    baseLumStatusMap = lumStatusMap;
    baseTofStatusMap = tofStatusMap;
    sendDataChanged({});
}

void Gix40LvdsModel::onDeviceConnected(const DeviceIndex &index)
{
    // A base from before the connection would not fit the counters that follow. Without one,
    // getCounterPair returns the current value alone until the next resetCounters.
    baseLumStatusMap.remove(index);
    baseTofStatusMap.remove(index);
    sendDataChanged({});
}

std::optional<quint64> Gix40LvdsModel::stateWord(const Gix40LvdsModelItem *item) const
{
    // TOF modules have a state word each, while the luminosity channels share one per unit. The
    // reported module list may be shorter than the configured one, hence the range check.
    if (item->isModule) {
        const auto it = tofStatusMap.constFind(item->index);
        if (it == tofStatusMap.cend() || item->module < 0 || item->module >= it->size())
            return std::nullopt;
        return it->at(item->module).state;
    }
    const auto it = lumStatusMap.constFind(item->index);
    if (it == lumStatusMap.cend())
        return std::nullopt;
    return it->state;
}

std::pair<std::optional<quint32>, std::optional<quint32>> Gix40LvdsModel::getCounterPair(const Gix40LvdsModelItem *item) const
{
    // Only channels have counters; unit, module and "Luminosity" rows get an empty pair.
    if (item->ch < 0)
        return {};
    const auto counter = [item](const QVector<quint32> &counters) -> std::optional<quint32> {
        // The tree is sized by the configuration and the counters by the status, so a channel can
        // lie beyond the reported list.
        return item->ch < counters.size() ? std::optional<quint32>(counters.at(item->ch)) : std::nullopt;
    };
    const auto tofCounter = [&](const QMap<DeviceIndex, Gix40LvdsTofTriggerStatus> &map) -> std::optional<quint32> {
        const auto it = map.constFind(item->index);
        if (it == map.cend() || item->module < 0 || item->module >= it->size())
            return std::nullopt;
        return counter(it->at(item->module).counters);
    };
    const auto lumCounter = [&](const QMap<DeviceIndex, Gix40LvdsLuminosityStatus> &map) -> std::optional<quint32> {
        const auto it = map.constFind(item->index);
        return it == map.cend() ? std::nullopt : counter(it->counters);
    };
    const std::optional<quint32> current = item->isModule ? tofCounter(tofStatusMap) : lumCounter(lumStatusMap);
    // Without a current value the base is not looked up, so a base never comes back alone. The
    // reverse, a current value with no base, is a normal result.
    if (!current)
        return {};
    return {current, item->isModule ? tofCounter(baseTofStatusMap) : lumCounter(baseLumStatusMap)};
}

// ---- cells ----

Qt::ItemFlags Gix40LvdsModel::cellFlags(const QModelIndex &index) const
{
    // These flags go to every row of the two columns; a box is drawn only where checkState returns
    // a valid value.
    if (index.column() == EnColumn || index.column() == DecDesResetColumn)
        return Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;
    return Qt::NoItemFlags;
}

QVariant Gix40LvdsModel::displayData(const Gix40LvdsModelItem *item, int column) const
{
    if (column == NameColumn) {
        if (item->index.deviceId == 0 || item->index.serial == 0)
            return QStringLiteral("All");
        // The channel is tested before the flags, because a channel row also carries the isModule
        // or isLum of its parent.
        if (item->ch >= 0)
            return QStringLiteral("ch #%1").arg(item->ch);
        if (item->isModule)
            return QStringLiteral("mod #%1").arg(item->module);
        if (item->isLum)
            return QStringLiteral("Luminosity");
        return item->index.getSerialStr();
    }
    if (item->ch < 0)
        return QVariant();
    if (column == StateColumn) {
        // A 64-bit word has no state for channel 64 and above.
        const std::optional<quint64> state = stateWord(item);
        if (!state || item->ch >= 64)
            return QVariant();
        // The state uses the channel number as it is, not the shared element: channel 20 of a
        // module with 16 enables tests bit 20, though it shares its enable with channel 4.
        return (*state & (quint64(1) << item->ch)) ? QStringLiteral("V") : QStringLiteral("X");
    }
    if (column == CounterColumn) {
        const auto counters = getCounterPair(item);
        return counterText(counters.first, counters.second);
    }
    return QVariant();
}

QVariant Gix40LvdsModel::checkState(const Gix40LvdsModelItem *item, int column) const
{
    const auto entry = config.deviceConfigs.constFind(item->index);
    if (entry == config.deviceConfigs.cend())
        return QVariant();
    // Stays empty for a cell without a setting or with an index outside its list, and the cell
    // then shows no box.
    std::optional<bool> flag;
    if (column == EnColumn && item->ch >= 0 && item->isModule) {
        if (item->module < entry->gix40LvdsTofModules.size()) {
            const Gix40LvdsTofTriggerModConfig &module = entry->gix40LvdsTofModules.at(item->module);
            if (const std::optional<int> e = enableElement(module, item->ch))
                flag = module.channelEn.at(*e);
        }
    } else if (column == EnColumn && item->ch >= 0 && item->isLum) {
        if (item->ch < entry->gix40LvdsLumEn.size())
            flag = entry->gix40LvdsLumEn.at(item->ch);
    } else if (column == DecDesResetColumn && item->ch < 0 && !item->isModule && !item->isLum) {
        if (!entry->gixDecDesReset.isEmpty())
            flag = entry->gixDecDesReset.first();
    }
    if (!flag)
        return QVariant();
    return int(*flag ? Qt::Checked : Qt::Unchecked);
}

QVariant Gix40LvdsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const Gix40LvdsModelItem *item = lvdsItem(index);
    switch (role) {
    case Qt::DisplayRole:
        return displayData(item, index.column());
    case Qt::EditRole: {
        // Shapers belong to module rows and the "Luminosity" row, so channels are excluded
        // although they carry the same flags.
        if (index.column() != ShaperColumn || item->ch >= 0 || !config.deviceConfigs.contains(item->index))
            return QVariant();
        const ModularDeviceConfig &unit = config.deviceConfigs[item->index];
        if (item->isModule)
            return item->module < unit.gix40LvdsTofModules.size() ? QVariant(int(unit.gix40LvdsTofModules.at(item->module).shaper))
                                                                   : QVariant();
        return item->isLum ? QVariant(int(unit.gix40LvdsLumShaper)) : QVariant();
    }
    case Qt::ToolTipRole:
        if (index.column() == StateColumn)
            return QStringLiteral("Current input state");
        if (index.column() == CounterColumn) {
            const auto counters = getCounterPair(item);
            return counterToolTip(counters.first, counters.second);
        }
        return QVariant();
    case Qt::TextAlignmentRole:
        return index.column() == StateColumn ? QVariant(int(Qt::AlignHCenter)) : QVariant();
    case Qt::CheckStateRole:
        return checkState(item, index.column());
    case Qt::UserRole:
        return 65535;
    default:
        return QVariant();
    }
}

bool Gix40LvdsModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // The only editability check for both kinds of edit; setCheckStateData relies on it and does
    // not repeat it for child cells.
    if (!index.isValid() || !isEditable())
        return false;
    if (role == Qt::CheckStateRole)
        return setCheckStateData(index, value);
    if (role != Qt::EditRole || index.column() != ShaperColumn)
        return false;
    const Gix40LvdsModelItem *item = lvdsItem(index);
    // Only the shaper rows themselves take a shaper: a module row and the "Luminosity" row.
    if (item->ch >= 0 || !config.deviceConfigs.contains(item->index))
        return false;
    ModularDeviceConfig &unit = config.deviceConfigs[item->index];
    // The conversion wraps beyond 16 bits, so 65536 would be stored as 0, and a value that is not
    // a number also becomes 0.
    const quint16 shaper = quint16(value.toInt());
    if (item->isLum) {
        unit.gix40LvdsLumShaper = shaper;
    } else if (item->isModule && item->module < unit.gix40LvdsTofModules.size()) {
        unit.gix40LvdsTofModules[item->module].shaper = shaper;
    } else {
        return false;
    }
    restartCommitTimer();
    return true;
}

bool Gix40LvdsModel::setCheckStateData(const QModelIndex &index, const QVariant &value)
{
    const Gix40LvdsModelItem *item = lvdsItem(index);
    // A row without a channel has no flag to write and hands the value down. The recursion ends at
    // the channels, so a tick on "All" passes through units and modules to each channel below.
    if (item->ch < 0)
        return setChildCells(index, [&](const QModelIndex &cell) { return setCheckStateData(cell, value); });
    if ((index.column() != EnColumn && index.column() != DecDesResetColumn) || !config.deviceConfigs.contains(item->index))
        return false;
    ModularDeviceConfig &unit = config.deviceConfigs[item->index];
    // Only a full check counts as set; a partial one clears the flag.
    const bool checked = value.toInt() == Qt::Checked;
    QVector<bool> *flags = nullptr;
    int element = item->ch;
    if (index.column() == DecDesResetColumn) {
        flags = &unit.gixDecDesReset;
    } else if (item->isModule) {
        if (item->module >= unit.gix40LvdsTofModules.size())
            return false;
        Gix40LvdsTofTriggerModConfig &module = unit.gix40LvdsTofModules[item->module];
        const std::optional<int> e = enableElement(module, item->ch);
        if (!e)
            return false;
        flags = &module.channelEn;
        // Both channels of a pair write the same element, so an edit of channel 20 also changes
        // what channel 4 shows.
        element = *e;
    } else if (item->isLum) {
        flags = &unit.gix40LvdsLumEn;
    }
    // An element outside its list is refused, and the commit timer is not restarted for it.
    if (!flags || element >= flags->size())
        return false;
    (*flags)[element] = checked;
    restartCommitTimer();
    return true;
}

QVariant Gix40LvdsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    // The texts follow the order of the Column enum, and a new column needs one here as well: a
    // missing text would be a null pointer.
    static const char *const headers[ColumnCount] = {"Name", "En", "Shaper", "State", "Counter", "DecDes Reset"};
    return section >= 0 && section < ColumnCount ? QVariant(QString::fromLatin1(headers[section])) : QVariant();
}
