/*
 * Adds two columns to the channel tree of the 16-SFP units: a reset check box and a threshold
 * edited per unit. The base model handles the common columns, while the overrides here supply the
 * values, flags and edits of these two. Edits are written to the held board configuration and
 * start the commit timer, whereas a board's build parameters set the number of reset flags and
 * commit at once if that changed it.
 */
#include "Gix16SfpModel.h"

#include "WoxGixDevice.h"

namespace {

// A negative channel marks a row that is no single channel, and the index test leaves out rows
// that belong to no board.
bool isUnitRow(const LinkChannelTreeItem *item)
{
    return item->ch < 0 && !item->index.isNull();
}

} // namespace

Gix16SfpModel::Gix16SfpModel(QObject *parent) : LinkChannelTreeModel(WoxGixDevice::Gix16SfpKind, parent) {}

Gix16SfpModel::~Gix16SfpModel() = default;

void Gix16SfpModel::setGixDesDecBp(const DeviceIndex &index, const GixDecDesBuildParams &bp)
{
    // The kind must be tested because WoxGixCore links every board to this slot, the 40-LVDS units
    // included.
    if (!acceptsKind(index) || !storeParams(&decDesBpMap, index, bp))
        return;
    ModularDeviceConfig *board = boardConfig(index);
    // The held configuration may lack this board; its parameters are then stored without a commit.
    // Otherwise the tree is rebuilt only when the flags really had to be resized, so a repeated
    // report with the same channel count causes no new commit.
    if (board && resizeFlags(&board->gixDecDesReset, bp.nch, false))
        rebuildAndCommit();
}

// The longest of the three flag lists decides the count, so no stored flag is left without a
// channel: sizes 2, 0 and 4 give 4. Disabled units are left out.
QMap<DeviceIndex, int> Gix16SfpModel::buildNchMap(const BaseDeviceAppConfig &appConfig) const
{
    QMap<DeviceIndex, int> nch;
    for (auto it = appConfig.deviceConfigs.cbegin(); it != appConfig.deviceConfigs.cend(); ++it)
        if (acceptsKind(it.key()) && it.value().enabled)
            nch.insert(it.key(), qMax(it.value().gix16SfpTofEn.size(),
                                      qMax(it.value().gix16SfpLumEn.size(), it.value().gixDecDesReset.size())));
    return nch;
}

bool Gix16SfpModel::shownValuesDiffer(const ModularDeviceConfig &held, const ModularDeviceConfig &incoming) const
{
    // Both program values are compared in addition to the base columns; without them an incoming
    // change to only the reset flags or the threshold would pass as no difference.
    return LinkChannelTreeModel::shownValuesDiffer(held, incoming) || held.gixDecDesReset != incoming.gixDecDesReset
        || held.gix16SfpTofSumThr != incoming.gix16SfpTofSumThr;
}

const QVector<bool> *Gix16SfpModel::checkVector(const ModularDeviceConfig &board, int column) const
{
    if (column == ProgramColumn1)
        return &board.gixDecDesReset;
    return LinkChannelTreeModel::checkVector(board, column);
}

QString Gix16SfpModel::programHeader(int column) const
{
    return column == ProgramColumn1 ? QStringLiteral("Reset") : QStringLiteral("TOF sum thr");
}

QVariant Gix16SfpModel::programData(const LinkChannelTreeItem *item, int column, int role) const
{
    if (column == ProgramColumn1 && role == Qt::CheckStateRole) {
        const std::optional<Qt::CheckState> state = getRecursiveState(item, column);
        // An empty state gives an invalid variant, and a Qt view then draws no check box in that
        // cell.
        return state ? QVariant(int(*state)) : QVariant();
    }
    // Channel rows get no threshold, because it belongs to the whole unit. If the unit has no held
    // configuration, the default of a fresh ModularDeviceConfig is shown.
    if (column == ProgramColumn2 && role == Qt::EditRole && isUnitRow(item)) {
        const ModularDeviceConfig *board = boardConfig(item->index);
        return int(board ? board->gix16SfpTofSumThr : ModularDeviceConfig().gix16SfpTofSumThr);
    }
    return QVariant();
}

bool Gix16SfpModel::setProgramData(const LinkChannelTreeItem *item, int column, const QVariant &value, int role)
{
    ModularDeviceConfig *board = boardConfig(item->index);
    // Anything but a threshold edit on a unit row with a held configuration is refused, including
    // check-box changes in the reset column.
    if (column != ProgramColumn2 || role != Qt::EditRole || !isUnitRow(item) || !board)
        return false;
    board->gix16SfpTofSumThr = quint16(value.toInt());
    restartCommitTimer();
    // createIndex takes a non-const pointer, hence the cast; the item itself is not modified.
    const QModelIndex cell = createIndex(item->row(), column, const_cast<LinkChannelTreeItem *>(item));
    emit dataChanged(cell, cell, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

// The flags depend on the column alone; whether a row accepts a threshold is decided in
// setProgramData.
Qt::ItemFlags Gix16SfpModel::programFlags(const LinkChannelTreeItem *, int column) const
{
    if (column == ProgramColumn1)
        return Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;
    return Qt::ItemIsEditable | Qt::ItemIsEnabled;
}
