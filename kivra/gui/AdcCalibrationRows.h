#pragma once
// The rows of the baseline check's table for one board: the mean and the RMS of each channel's
// baseline with two decimals ("-" for a channel without a result), and whether the RMS is too
// high (above 100.0), which colours the cell and the board's tab red.

#include <lib-common/CalResult.h>

#include <QString>
#include <QVector>

struct AdcCalibrationRow
{
    QString mean;
    QString rms;
    bool marked = false;
};

constexpr double calibrationRmsLimit = 100.0;

QVector<AdcCalibrationRow> adcCalibrationRows(const CalResult &result);
