/*
 * Keeps the last status of each listed board and formats it into text when a view asks for a cell.
 * setDeviceList decides the rows, and setStatus fills them. Statuses are stored by board rather
 * than by row, so they stay right when a new list moves the rows. On each change of rows,
 * rowsReplaced drops the statuses of boards that are gone, so m_statuses holds no board without a
 * row.
 */
#include "DeviceStatusTableModel.h"

#include <QBrush>
#include <QColor>
#include <QStringList>

DeviceStatusTableModel::DeviceStatusTableModel(QObject *parent) : DeviceRowTableModel(ColumnCount, parent) {}

DeviceStatusTableModel::~DeviceStatusTableModel() = default;

// A null pointer stands for a board that is listed but has not reported yet, which is different
// from a disconnected one.
QString DeviceStatusTableModel::stateText(const ModularDeviceStatus *status)
{
    if (!status)
        return tr("No status");
    return status->connected ? tr("Connected") : tr("Disconnected");
}

QString DeviceStatusTableModel::firmwareText(const ModularDeviceStatus &status)
{
    const SdbData &sdb = status.sdbData;
    // With both numbers zero and no hash the cell stays empty instead of showing "0.0". A hash
    // alone is enough to show the version.
    if (sdb.versionMajor == 0 && sdb.versionMinor == 0 && sdb.gitHash.isEmpty())
        return QString();
    QString text = QStringLiteral("%1.%2").arg(sdb.versionMajor).arg(sdb.versionMinor);
    // Version 2.5 with the hash 0123456789abcdef gives "2.5 (0123456789ab)"; without a hash it is
    // just "2.5".
    if (!sdb.gitHash.isEmpty())
        text += QStringLiteral(" (%1)").arg(sdb.gitHash.left(12));
    return text;
}

QString DeviceStatusTableModel::temperatureText(const ModularDeviceStatus &status)
{
    QStringList parts;
    const QMap<QString, double> temps = status.getTemps();
    // Sensors follow the key order of the map, so their places in the text stay the same between
    // updates. Values 40 and 38.26 under keys a and b give "a 40.0, b 38.3".
    for (auto it = temps.cbegin(); it != temps.cend(); ++it)
        parts << QStringLiteral("%1 %2").arg(it.key()).arg(it.value(), 0, 'f', 1);
    return parts.join(QStringLiteral(", "));
}

QString DeviceStatusTableModel::runText(const ModularDeviceStatus &status)
{
    if (!status.runStatistic)
        return QString();
    // Tested before the active bit, so a finished run reads "finished" whatever its state bits
    // say.
    if (status.runStatistic->isFinished())
        return tr("finished");
    return (status.runStatistic->state & RunStatistic::RunActive) ? tr("running") : tr("idle");
}

QVariant DeviceStatusTableModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const DeviceIndex board = rows().at(index.row());
    const auto found = m_statuses.constFind(board);
    // Points into m_statuses without copying the status, so it must not be kept beyond this call.
    const ModularDeviceStatus *status = found != m_statuses.cend() ? &found.value() : nullptr;
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case DeviceColumn:
            return board.getDeviceIdName();
        case SerialColumn:
            return board.getSerialStr();
        case StateColumn:
            return stateText(status);
        case FirmwareColumn:
            return status ? firmwareText(*status) : QString();
        case TempColumn:
            return status ? temperatureText(*status) : QString();
        case EventColumn:
            return status && status->evNumStatus ? QString::number(status->evNumStatus->evNum) : QString();
        case RunColumn:
            return status ? runText(*status) : QString();
        default:
            return QVariant();
        }
    }
    // Hands out the board itself, so code that holds an index of this column need not parse the
    // texts.
    if (role == Qt::UserRole && index.column() == DeviceColumn)
        return QVariant::fromValue(board);
    // The colours apply to the state cell alone and can be switched off with setDecorated: grey
    // without a status, green when connected, red when not, with white text on each.
    if (m_decorated && index.column() == StateColumn) {
        const bool connected = status && status->connected;
        if (role == Qt::BackgroundRole)
            return QBrush(!status ? QColor(0xBF, 0xBF, 0xBF) : connected ? QColor(34, 139, 34) : QColor(230, 57, 0));
        if (role == Qt::ForegroundRole)
            return QBrush(Qt::white);
    }
    return QVariant();
}

QVariant DeviceStatusTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return DeviceRowTableModel::headerData(section, orientation, role);
    switch (section) {
    case DeviceColumn:
        return tr("Device");
    case SerialColumn:
        return tr("Serial");
    case StateColumn:
        return tr("State");
    case FirmwareColumn:
        return tr("Firmware");
    case TempColumn:
        return tr("Temp, °C");
    case EventColumn:
        return tr("Event");
    case RunColumn:
        return tr("Run");
    default:
        return QVariant();
    }
}

void DeviceStatusTableModel::setDecorated(bool decorated)
{
    if (m_decorated == decorated)
        return;
    m_decorated = decorated;
    // Only the state column looks different, so the other cells are not redrawn.
    announceColumn(StateColumn);
}

void DeviceStatusTableModel::setDeviceList(const DeviceIndexEnabledMap &list)
{
    QVector<DeviceIndex> enabled;
    // Disabled boards and invalid keys get no row. The rest follow the key order of the map, so an
    // unchanged set of enabled boards gives an equal list, and setRows then leaves the model and
    // its statuses alone.
    for (auto it = list.cbegin(); it != list.cend(); ++it)
        if (it.value().enabled && it.key().isValid())
            enabled.append(it.key());
    setRows(enabled);
}

void DeviceStatusTableModel::rowsReplaced()
{
    // erase returns the next entry, so the iterator stays usable while entries are removed. A
    // board that leaves the list and comes back starts again without a status.
    for (auto it = m_statuses.begin(); it != m_statuses.end();)
        it = rows().contains(it.key()) ? std::next(it) : m_statuses.erase(it);
}

void DeviceStatusTableModel::setStatus(const ModularDeviceStatus &status)
{
    const int row = rowOf(status.index);
    // The status of an unlisted board is dropped, not kept for later: once listed, the board shows
    // "No status" until its next one arrives.
    if (row < 0)
        return;
    m_statuses.insert(status.index, status);
    // Nearly every column may depend on the status, so the whole row is announced.
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}
