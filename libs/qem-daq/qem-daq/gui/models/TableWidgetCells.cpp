/*
 * One lookup serves the text and colour writers: it gives null for a cell outside the table and
 * creates a missing item inside it, so callers may write to a table whose cells were never filled.
 */
#include "TableWidgetCells.h"

#include <QBrush>
#include <QColor>
#include <QTableWidget>

namespace qem::gui {

namespace {

QTableWidgetItem *cell(QTableWidget *table, int row, int column)
{
    if (!table || row < 0 || column < 0 || row >= table->rowCount() || column >= table->columnCount())
        return nullptr;
    QTableWidgetItem *item = table->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        table->setItem(row, column, item);
    }
    return item;
}

} // namespace

void setHeaderTexts(QTableWidget *table, int firstColumn, const QStringList &headers)
{
    if (!table || firstColumn < 0)
        return;
    // The table only grows: six headers from column 4 need ten columns, and a table already wider
    // keeps its width.
    if (table->columnCount() < firstColumn + headers.size())
        table->setColumnCount(firstColumn + headers.size());
    for (int i = 0; i < headers.size(); ++i)
        table->setHorizontalHeaderItem(firstColumn + i, new QTableWidgetItem(headers.at(i)));
}

void setCellText(QTableWidget *table, int row, int column, const QString &text)
{
    // Repeating the text of an existing cell changes nothing, so it sends no change signal.
    if (QTableWidgetItem *item = cell(table, row, column))
        if (item->text() != text)
            item->setText(text);
}

void setCellState(QTableWidget *table, int row, int column, bool good)
{
    if (QTableWidgetItem *item = cell(table, row, column)) {
        item->setBackground(QBrush(good ? QColor(34, 139, 34) : QColor(230, 57, 0)));
        item->setForeground(QBrush(Qt::white));
    }
}

void clearCellState(QTableWidget *table, int row, int column)
{
    if (QTableWidgetItem *item = cell(table, row, column)) {
        // An empty brush hands the colour back to the view's own style.
        item->setBackground(QBrush());
        item->setForeground(QBrush());
    }
}

} // namespace qem::gui
