#pragma once
// The White Rabbit timing columns of a board status table: link, mode, lock, TAI time, current and
// first saved time code. A row without White Rabbit status shows "n/a".

#include <lib-common/StatusBlocks.h>

#include <QStringList>

#include <optional>

class QTableWidget;

class WrStatusTableHelper
{
public:
    static constexpr int ColumnCount = 6;

    static QStringList headers();
    static QStringList cellTexts(const std::optional<WrStatus> &status);

    // Widens the table when needed and writes the six headers from firstColumn on.
    static void setHeaderWrStatus(QTableWidget *table, int firstColumn);
    // Fills the six cells of one row; a row or column outside the table is left alone.
    static void updateDevWrStatus(QTableWidget *table, int firstColumn, int row, const std::optional<WrStatus> &status);
};
