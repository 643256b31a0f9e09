#pragma once
// The comparator-threshold calibrator of one board: writes DAC levels through the board's threshold
// DACs and reads the hit core's comparators.

#include <qem-daq/device/AbstractThresholdCalibrator.h>

#include <QSharedPointer>

class Ad5328Module;
class HitCoreModule;
class OvikAd5328ConfigBuilder;

class OvikDacCalibrator : public AbstractThresholdCalibrator
{
public:
    OvikDacCalibrator();
    ~OvikDacCalibrator() override;

    bool writeLevels(const QMap<int, int> &levels) override;
    bool readStates(QVector<double> *probabilities) override;
    // (code - 1920) mV-scaled, code being raw truncated and taken to its low 16 bits.
    double convert_raw_to_mV(double raw) const override;
    int getNumberOfChannels() const override { return 16; }

    QSharedPointer<HitCoreModule> hitCore;
    QSharedPointer<Ad5328Module> ad5328;
    const OvikAd5328ConfigBuilder *builder;
    quint32 readCount = 20;
};
