#pragma once
// Small cell writers for the status-table helpers: each leaves a row or column outside the table alone.

#include <QStringList>

class QTableWidget;

namespace qem::gui {

// Widens the table to hold the headers when needed.
void setHeaderTexts(QTableWidget *table, int firstColumn, const QStringList &headers);
void setCellText(QTableWidget *table, int row, int column, const QString &text);
// Green for a good state, red for a bad one; clearCellState takes the colours away.
void setCellState(QTableWidget *table, int row, int column, bool good);
void clearCellState(QTableWidget *table, int row, int column);

} // namespace qem::gui
