#pragma once
// The DDR3 stream FIFO columns of a board status table: status word, fill, highest fill,
// overflows (marked when any).

#include <qem-daq/device/modules/HovStatusBlocks.h>

#include <QStringList>

#include <optional>

class QTableWidget;

class Ddr3StatusTableHelper
{
public:
    static constexpr int ColumnCount = 4;

    static QStringList headers();
    static QStringList cellTexts(const Ddr3StreamFifoStatus &status);

    static void setHeaders(QTableWidget *table, int firstColumn);
    // Fills the four cells of one row; an empty status leaves them as they are.
    static void updateDevStatus(QTableWidget *table, int firstColumn, int row, const Ddr3StreamFifoStatus &status);
    static void updateDevStatus(QTableWidget *table, int firstColumn, int row,
                                const std::optional<Ddr3StreamFifoStatus> &status);
};
