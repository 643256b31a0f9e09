/*
 * Carries out the board access of an offset search: levels go out through the DAC module, and
 * comparator samples come back as one probability per channel. A failure either way sets a flag
 * that later successes do not reset, so the caller clears it before a search and reads it
 * afterwards.
 */
#include "HovDacCalibrator.h"

#include "HovDacConverter.h"

#include <qem-daq/device/modules/Ad5328ConfigBuilder.h>
#include <qem-daq/device/modules/Ad5328Module.h>
#include <qem-daq/device/modules/HovInputModule.h>

HovDacCalibrator::HovDacCalibrator(const Ad5328ConfigBuilder *configBuilder, int count)
    : builder(configBuilder), readCount(count)
{}

HovDacCalibrator::~HovDacCalibrator() = default;

bool HovDacCalibrator::writeLevels(const QMap<int, int> &levels)
{
    if (!dacModule || !builder) {
        m_ioFailed = true;
        return false;
    }
    const bool ok = dacModule->writeConfig(builder->build(levels));
    m_ioFailed = m_ioFailed || !ok;
    return ok;
}

bool HovDacCalibrator::readStates(QVector<double> *states)
{
    if (!inputModule) {
        m_ioFailed = true;
        return false;
    }
    const QVector<quint64> samples = inputModule->readCmpState(readCount);
    if (samples.isEmpty()) {
        m_ioFailed = true;
        return false;
    }
    // With null states the samples are still read and success is reported.
    if (states)
        *states = calcProbabilities(samples, getNumberOfChannels());
    return true;
}

double HovDacCalibrator::convert_raw_to_mV(double raw) const
{
    return HovDacConverter::rawToMv(raw);
}
