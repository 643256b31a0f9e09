#pragma once
// The board side of the comparator-offset search of a counter unit: DAC levels through the board's
// first AD5328 block, comparator states through its input block.

#include <qem-daq/device/AbstractThresholdCalibrator.h>

#include <QSharedPointer>

class Ad5328ConfigBuilder;
class Ad5328Module;
class HovInputModule;

class HovDacCalibrator : public AbstractThresholdCalibrator
{
public:
    static constexpr int CHANNELS = 16;

    HovDacCalibrator(const Ad5328ConfigBuilder *builder, int readCount);
    ~HovDacCalibrator() override;

    void setInputModule(const QSharedPointer<HovInputModule> &module) { inputModule = module; }
    void setDacModule(const QSharedPointer<Ad5328Module> &module) { dacModule = module; }
    bool hasModules() const { return inputModule && dacModule; }
    int getReadCount() const { return readCount; }

    bool writeLevels(const QMap<int, int> &levels) override;
    bool readStates(QVector<double> *states) override;
    double convert_raw_to_mV(double raw) const override;
    int getNumberOfChannels() const override { return CHANNELS; }

    // Whether a level write or a state read failed since the last clear: the search then ended
    // without offsets, which must not pass for a completed calibration.
    bool ioFailed() const { return m_ioFailed; }
    void clearIoFailure() { m_ioFailed = false; }

private:
    QSharedPointer<HovInputModule> inputModule;
    QSharedPointer<Ad5328Module> dacModule;
    const Ad5328ConfigBuilder *builder;
    int readCount;
    bool m_ioFailed = false;
};
