/*
 * Writes a DDR3 FIFO status into a block of adjacent columns of a table, starting at a column the
 * caller chooses. headers() and cellTexts() must list their entries in the same order, since both
 * are placed by position.
 */
#include "Ddr3StatusTableHelper.h"

#include "TableWidgetCells.h"

QStringList Ddr3StatusTableHelper::headers()
{
    return {QStringLiteral("DDR3 state"), QStringLiteral("DDR3 fill"), QStringLiteral("DDR3 max fill"),
            QStringLiteral("DDR3 overflows")};
}

QStringList Ddr3StatusTableHelper::cellTexts(const Ddr3StreamFifoStatus &status)
{
    // The state is padded to four hex digits, so 31 shows as 0x001f.
    return {QStringLiteral("0x%1").arg(status.status, 4, 16, QLatin1Char('0')), QString::number(status.usedWords),
            QString::number(status.maxUsedWords), QString::number(status.overflowCount)};
}

void Ddr3StatusTableHelper::setHeaders(QTableWidget *table, int firstColumn)
{
    qem::gui::setHeaderTexts(table, firstColumn, headers());
}

void Ddr3StatusTableHelper::updateDevStatus(QTableWidget *table, int firstColumn, int row,
                                            const Ddr3StreamFifoStatus &status)
{
    const QStringList texts = cellTexts(status);
    for (int i = 0; i < ColumnCount; ++i)
        qem::gui::setCellText(table, row, firstColumn + i, texts.at(i));
    // Offset 3 is the overflow count, the last entry of cellTexts(); its state is true only while
    // that count is zero.
    qem::gui::setCellState(table, row, firstColumn + 3, status.overflowCount == 0);
}

void Ddr3StatusTableHelper::updateDevStatus(QTableWidget *table, int firstColumn, int row,
                                            const std::optional<Ddr3StreamFifoStatus> &status)
{
    // Without a status the row keeps what it showed before.
    if (status)
        updateDevStatus(table, firstColumn, row, *status);
}
