/*
 * Turns an optional timing status into six cell texts and writes them beside each other in a table
 * row, colouring the link and lock cells. The order of headers() and of both branches of
 * cellTexts() must agree, because a text reaches its column by position alone.
 */
#include "WrStatusTableHelper.h"

#include "TableWidgetCells.h"

#include <QDateTime>
#include <QTableWidget>

namespace {

QString modeText(quint8 mode)
{
    switch (mode) {
    case 0:
        return QStringLiteral("off");
    case 1:
        return QStringLiteral("slave");
    case 2:
        return QStringLiteral("master");
    case 3:
        return QStringLiteral("grandmaster");
    // A mode without a name shows its number, so 7 reads "7".
    default:
        return QString::number(mode);
    }
}

QString timeCodeText(quint64 code)
{
    // Padded with zeros to 16 hex digits: 255 gives 0x00000000000000ff.
    return QStringLiteral("0x%1").arg(code, 16, 16, QLatin1Char('0'));
}

} // namespace

QStringList WrStatusTableHelper::headers()
{
    return {QStringLiteral("WR link"), QStringLiteral("WR mode"), QStringLiteral("WR lock"),
            QStringLiteral("TAI"),     QStringLiteral("Time code"), QStringLiteral("Saved time code")};
}

QStringList WrStatusTableHelper::cellTexts(const std::optional<WrStatus> &status)
{
    // This list needs ColumnCount entries too, since updateDevWrStatus() indexes that many.
    if (!status) {
        QStringList none;
        for (int i = 0; i < ColumnCount; ++i)
            none << QStringLiteral("n/a");
        return none;
    }
    // Qt::UTC keeps the local time zone out; no leap seconds are subtracted, so the text stays
    // TAI.
    const QDateTime tai = QDateTime::fromSecsSinceEpoch(qint64(status->taiSeconds), Qt::UTC);
    return {status->linkUp ? QStringLiteral("up") : QStringLiteral("down"),
            modeText(status->mode),
            status->locked ? QStringLiteral("locked") : QStringLiteral("unlocked"),
            tai.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
            timeCodeText(status->rawTimeCode()),
            timeCodeText(status->savedTimeCodes[0])};
}

void WrStatusTableHelper::setHeaderWrStatus(QTableWidget *table, int firstColumn)
{
    qem::gui::setHeaderTexts(table, firstColumn, headers());
}

void WrStatusTableHelper::updateDevWrStatus(QTableWidget *table, int firstColumn, int row,
                                            const std::optional<WrStatus> &status)
{
    const QStringList texts = cellTexts(status);
    for (int i = 0; i < ColumnCount; ++i)
        qem::gui::setCellText(table, row, firstColumn + i, texts.at(i));
    if (status) {
        qem::gui::setCellState(table, row, firstColumn, status->linkUp);
        qem::gui::setCellState(table, row, firstColumn + 2, status->locked);
    } else {
        // Without this, the colours of the last known status would remain behind "n/a".
        qem::gui::clearCellState(table, row, firstColumn);
        qem::gui::clearCellState(table, row, firstColumn + 2);
    }
}
