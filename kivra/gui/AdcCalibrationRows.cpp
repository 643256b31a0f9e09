/*
 * Formats one board's stored statistics as text rows; the row number is the channel number, and
 * results at or above nCh get no row.
 */
#include "AdcCalibrationRows.h"

QVector<AdcCalibrationRow> adcCalibrationRows(const CalResult &result)
{
    QVector<AdcCalibrationRow> rows(int(result.nCh));
    for (int ch = 0; ch < rows.size(); ++ch) {
        AdcCalibrationRow &row = rows[ch];
        if (!result.baseline.contains(ch)) {
            row.mean = row.rms = QStringLiteral("-");
            continue;
        }
        const BaselineStats stats = result.baseline.value(ch);
        row.mean = QString::number(stats.mean, 'f', 2);
        row.rms = QString::number(stats.rms, 'f', 2);
        // The unrounded value is compared: 100.004 is marked though it reads 100.00.
        row.marked = stats.rms > calibrationRmsLimit;
    }
    return rows;
}
