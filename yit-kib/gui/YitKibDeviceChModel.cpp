/*
 * Presents the held PhysicalTriggerConfig as an editable table and writes edits straight into it.
 * Values entered in a cell go through setData and are sent at once; check boxes only start
 * checkTimer, and postCheckStateChange sends the result when the event loop comes round. A
 * configuration from outside enters through setPhyTrigCfg, while counts enter through
 * deviceStatusUpdated and touch the Hits column alone. What may be edited follows from editEnabled
 * and showExperts, so whoever changes these has to call sendDataChanged for the views to ask
 * again.
 */
#include "YitKibDeviceChModel.h"

#include <limits>

#include <QFont>
#include <QTimer>

namespace {

// In the order of the Column enum, which indexes this array.
const char *const headers[YitKibDeviceChModel::ColumnCount] = {
    "Name", "StartBit", "ReadBit", "Delay", "Reduc", "Reduc factor", "Hits", "BeforeEn", "BeforeTime", "AfterEn", "AfterTime",
};

bool isExpertColumn(int column)
{
    // Relies on the four before and after columns staying next to each other in the enum, 7 to 10.
    return column >= YitKibDeviceChModel::ColBeforeEn && column <= YitKibDeviceChModel::ColAfterTime;
}

quint32 maskBit(int row)
{
    // Valid for rows 0 to 31 only: shifting a 32-bit value by 32 or more is undefined, so callers
    // check MaskChannels first.
    return 1u << row;
}

} // namespace

YitKibDeviceChModel::YitKibDeviceChModel(QObject *parent) : QAbstractTableModel(parent), checkTimer(new QTimer(this))
{
    // A single shot with an interval of 0 fires once, as soon as control is back in the event
    // loop.
    checkTimer->setSingleShot(true);
    checkTimer->setInterval(0);
    connect(checkTimer, &QTimer::timeout, this, &YitKibDeviceChModel::postCheckStateChange);
}

YitKibDeviceChModel::~YitKibDeviceChModel() = default;

int YitKibDeviceChModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || !config ? 0 : config->channels.size();
}

int YitKibDeviceChModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

bool YitKibDeviceChModel::validCell(const QModelIndex &index) const
{
    return index.isValid() && index.model() == this && index.row() >= 0 && index.column() >= 0;
}

PhysicalTriggerChConfig YitKibDeviceChModel::channel(int row) const
{
    return config && row < config->channels.size() ? config->channels.at(row) : PhysicalTriggerChConfig();
}

QVariant YitKibDeviceChModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Vertical)
        return section + 1;
    if (section < 0 || section >= ColumnCount)
        return QVariant();
    return QString::fromLatin1(headers[section]);
}

Qt::ItemFlags YitKibDeviceChModel::flags(const QModelIndex &index) const
{
    if (!validCell(index))
        return Qt::NoItemFlags;
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    switch (index.column()) {
    case ColStartBit:
    case ColReadBit:
        // A row beyond the masks has no bit of its own to show.
        if (index.row() < MaskChannels)
            f |= Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;
        break;
    case ColReduc:
    case ColBeforeEn:
    case ColAfterEn:
        f |= Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;
        break;
    case ColName:
    case ColDelay:
    case ColReducFactor:
    case ColBeforeTime:
    case ColAfterTime:
        f |= Qt::ItemIsEditable;
        break;
    default:
        break;
    }
    // Comes last, so that the lock also takes back the enabled flag granted above. Without
    // editEnabled it covers every column, Hits included.
    if (!editEnabled || (!showExperts && isExpertColumn(index.column())))
        f &= ~Qt::ItemIsEnabled;
    return f;
}

QVariant YitKibDeviceChModel::editData(const QModelIndex &index) const
{
    const PhysicalTriggerChConfig ch = channel(index.row());
    switch (index.column()) {
    case ColName:
        return ch.name;
    case ColDelay:
        // The delay sits in bits 4 to 11 of flags: 0x0125 gives 0x12, which is 18.
        return int((ch.flags >> 4) & 255);
    case ColReducFactor:
        return int(ch.reducFactor);
    case ColBeforeTime:
        return int(ch.beforeTime);
    case ColAfterTime:
        return int(ch.afterTime);
    default:
        return QVariant();
    }
}

QString YitKibDeviceChModel::hitsText(int row) const
{
    if (!counters)
        return QStringLiteral("-");
    // A missing counter type shows a dash on its own side, so a report with input counts alone
    // reads as the count, the arrow and a dash.
    const auto total = [&](DevCountersTypes type) {
        const auto it = counters->constFind(type);
        return it == counters->cend() ? QStringLiteral("-")
                                      : QStringLiteral("%L1").arg(KibInputCounters::totalCnt(*it, row));
    };
    return total(DevCountersTypes::Input) + QChar(0x2192) + total(DevCountersTypes::InputAfterReduction);
}

QString YitKibDeviceChModel::widestHitsText()
{
    // The maximum has 20 digits, or 26 characters with the separators of an English locale. The
    // table view measures this text in the Hits font to size the column.
    const QString largest = QStringLiteral("%L1").arg(std::numeric_limits<unsigned long long>::max());
    return largest + QChar(0x2192) + largest;
}

QVariant YitKibDeviceChModel::checkState(const QModelIndex &index) const
{
    const int row = index.row();
    const PhysicalTriggerChConfig ch = channel(row);
    const auto state = [](bool on) { return on ? int(Qt::Checked) : int(Qt::Unchecked); };
    switch (index.column()) {
    case ColStartBit:
        // An invalid value means no check box at all, unlike an unchecked one. The masks are read
        // without testing config because data has already turned a missing one away.
        return row < MaskChannels ? QVariant(state(config->startMask & maskBit(row))) : QVariant();
    case ColReadBit:
        return row < MaskChannels ? QVariant(state(config->readMask & maskBit(row))) : QVariant();
    case ColReduc:
        return state(ch.reducEn);
    case ColBeforeEn:
        return state(ch.beforeEn);
    case ColAfterEn:
        return state(ch.afterEn);
    default:
        return QVariant();
    }
}

QVariant YitKibDeviceChModel::editorEnabled(const QModelIndex &index) const
{
    const int column = index.column();
    // Tested first for the two time columns, so their cases below need only look at the channel's
    // own switch. With beforeEn on but experts hidden, the BeforeTime editor stays off.
    if ((column == ColBeforeTime || column == ColAfterTime) && !(editEnabled && showExperts))
        return false;
    if (index.row() >= config->channels.size())
        return false;
    const PhysicalTriggerChConfig &ch = config->channels.at(index.row());
    // Delay and reduction factor follow the edit rule like every other editor.
    switch (column) {
    case ColBeforeTime:
        return int(ch.beforeEn);
    case ColAfterTime:
        return int(ch.afterEn);
    case ColReducFactor:
        return editEnabled ? int(ch.reducEn) : 0;
    case ColDelay:
        return editEnabled;
    default:
        return false;
    }
}

QVariant YitKibDeviceChModel::data(const QModelIndex &index, int role) const
{
    if (!validCell(index) || !config)
        return QVariant();
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        if (column == ColName) {
            const QString name = channel(index.row()).name;
            // The number replaces an empty name on display only; the edit value stays empty, so
            // opening the editor doesn't offer it as a name.
            return name.isEmpty() ? QStringLiteral("Ch #%1").arg(index.row() + 1) : name;
        }
        if (column == ColHits)
            return hitsText(index.row());
        if (column == ColDelay || column == ColReducFactor || column == ColBeforeTime || column == ColAfterTime)
            return editData(index);
        return QVariant();
    case Qt::EditRole:
        return editData(index);
    case Qt::ToolTipRole:
        if (column == ColHits)
            return QStringLiteral("<CountAll> ") + QChar(0x2192) + QStringLiteral(" <CountAfterReduction>");
        return QVariant();
    case Qt::FontRole:
        if (column == ColHits) {
            QFont font;
            font.setFamily(QStringLiteral("Monospace"));
            return font;
        }
        return QVariant();
    case Qt::TextAlignmentRole:
        return column == ColHits ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter)) : QVariant();
    case Qt::CheckStateRole:
        return checkState(index);
    case MaximumRole:
        if (column == ColDelay)
            return 255;
        if (column == ColReducFactor || column == ColBeforeTime)
            return 65535;
        // This limit moves with the configuration's trigDelay, while the others are the widths of
        // their fields: 8 bits for the delay, 16 for the rest.
        if (column == ColAfterTime)
            return int(config->trigDelay);
        return QVariant();
    case EditorEnabledRole:
        return editorEnabled(index);
    default:
        return QVariant();
    }
}

bool YitKibDeviceChModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!validCell(index) || !config || index.row() >= config->channels.size())
        return false;
    PhysicalTriggerChConfig &ch = config->channels[index.row()];
    if (role == Qt::EditRole) {
        switch (index.column()) {
        case ColName:
            ch.name = value.toString();
            break;
        case ColDelay:
            // Clears bits 4 to 11 and keeps the rest of flags: 0x0125 with a new delay of 20
            // becomes 0x0005 | 0x0140 = 0x0145. Only the low 8 bits of the value are taken, so 256
            // would store 0.
            ch.flags = quint16((ch.flags & ~0x0FF0u) | ((value.toUInt() & 255u) << 4));
            break;
        case ColReducFactor:
            ch.reducFactor = quint16(value.toUInt());
            break;
        case ColBeforeTime:
            ch.beforeTime = quint16(value.toUInt());
            break;
        case ColAfterTime:
            ch.afterTime = quint16(value.toUInt());
            break;
        default:
            return false;
        }
        emit phyTrigCfgChanged(*config);
        emit dataChanged(index, index, {Qt::DisplayRole});
        return true;
    }
    if (role != Qt::CheckStateRole)
        return false;
    const bool on = value.toInt() == Qt::Checked;
    const int row = index.row();
    // Touches the one bit of this row: for row 2, mask 0x3 becomes 0x7 when ticked and 0x3 again
    // when cleared.
    const auto setBit = [&](quint32 &mask) { mask = on ? (mask | maskBit(row)) : (mask & ~maskBit(row)); };
    switch (index.column()) {
    case ColStartBit:
        if (row >= MaskChannels)
            return false;
        setBit(config->startMask);
        break;
    case ColReadBit:
        if (row >= MaskChannels)
            return false;
        setBit(config->readMask);
        break;
    case ColBeforeEn:
        ch.beforeEn = on;
        break;
    case ColAfterEn:
        ch.afterEn = on;
        break;
    case ColReduc:
        ch.reducEn = on;
        break;
    default:
        return false;
    }
    // Several boxes ticked before the event loop runs start the timer once, so ten changes go out
    // as one phyTrigCfgChanged. The new state is already in config; only the signals wait.
    if (!checkTimer->isActive())
        checkTimer->start();
    return true;
}

void YitKibDeviceChModel::postCheckStateChange()
{
    // The timer doesn't record which cells changed, so the whole table is announced.
    sendDataChanged({Qt::CheckStateRole});
    if (config)
        emit phyTrigCfgChanged(*config);
}

void YitKibDeviceChModel::sendDataChanged(const QVector<int> &roles)
{
    if (rowCount() == 0)
        return;
    emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), roles);
}

void YitKibDeviceChModel::setPhyTrigCfg(const PhysicalTriggerConfig &newConfig)
{
    // An edit that comes back unchanged stops here and leaves the views alone.
    if (config && *config == newConfig)
        return;
    // With the same number of channels the rows are kept, and with them the spin boxes the table
    // view holds open; after a reset the view has to open them anew.
    if (config && config->channels.size() == newConfig.channels.size()) {
        config = newConfig;
        sendDataChanged({});
        return;
    }
    beginResetModel();
    config = newConfig;
    endResetModel();
}

void YitKibDeviceChModel::deviceStatusUpdated(const BaseDevCountersMap &st)
{
    counters = st;
    if (rowCount() > 0)
        emit dataChanged(index(0, ColHits), index(rowCount() - 1, ColHits), {Qt::DisplayRole});
}
