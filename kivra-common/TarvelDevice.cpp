/*
 * Operates one digitizer board: writes its configuration, reads its status and measures its
 * baselines. Status reads fill one shared status object, and statusTimer decides when it is sent
 * out. Connecting and disconnecting both drop the configuration cache, on which the test pattern
 * write and the reported key depend. A calibration only sends its result out; the offsets come
 * about when enforceConfigConstraints handles a configuration that carries such a result.
 */
#include "TarvelDevice.h"

#include <qem-daq/device/modules/AdcSpiBaseModule.h>
#include <qem-daq/device/modules/OneWireArrayModule.h>
#include <qem-daq/device/modules/WaveBlcModule.h>

#include <lib-common/Globals.h>

#include <QDebug>

#include <cmath>
#include <limits>

namespace {

// A calibration result names its channels; a stored one may name any number. Channels beyond the
// widest board are not channels of ours and would only blow the offset vector up.
constexpr int maxOffsetChannels = 1024;

// The limits are tested before the cast because converting a double outside the range of short is
// undefined. A mean of 40000 gives -32768, and a mean of 12.7 gives -12.
short saturatedNegatedMean(double mean)
{
    const double negated = -mean;
    if (negated >= double(std::numeric_limits<short>::max()))
        return std::numeric_limits<short>::max();
    if (negated <= double(std::numeric_limits<short>::min()))
        return std::numeric_limits<short>::min();
    return short(std::trunc(negated));
}

} // namespace

TarvelDevice::TarvelDevice(const DeviceIndex &deviceIndex)
    : ModularVuskDevice(deviceIndex, status, nullptr), status(deviceIndex)
{
    status.index = deviceIndex;
    oneWireModule = QSharedPointer<OneWireArrayModule>::create(VuskBusInterface(this));
    insertModuleImpl(oneWireModule);
    // The static initialiser registers the type once for all boards, so that AdcStatus can travel
    // through queued signals.
    static const int registered = qRegisterMetaType<AdcStatus>("AdcStatus");
    Q_UNUSED(registered)
}

TarvelDevice::~TarvelDevice() = default;

bool TarvelDevice::writeConfig()
{
    // The ADC test pattern goes with the configuration, before the soft run is switched on again.
    const bool ok = writeConfigAroundSoftRun([this] {
        // The pattern is left alone unless any state may be edited, and also when a valid cache
        // shows both pattern fields unchanged. Without a valid cache it is written even if nothing
        // changed.
        if (!Globals::instance().editAnyState
            || (configCacheValid && config.adcPatternEn == configCache.adcPatternEn
                && config.adcPattern == configCache.adcPattern))
            return true;
        // A board without this module has no pattern to write, which does not count as a failure.
        const QSharedPointer<AdcSpiBaseModule> adc = getAdcSpiModule();
        if (!adc)
            return true;
        const bool patternOk = adc->writeTestPattern(config.adcPattern);
        // The enable is written first in this expression, so it goes out even when the pattern
        // write failed; either failure makes the whole step fail.
        return adc->writeTestPatternEnable(config.adcPatternEn) && patternOk;
    });
    if (!ok)
        qWarning().noquote() << QStringLiteral("[%1] Error writing config").arg(getIdent());
    return ok;
}

bool TarvelDevice::readStatus()
{
    if (!ModularVuskDevice::readStatus() || !isConnected())
        return false;
    status.oneWireArray = oneWireModule->readStatus();
    // The sensors have been read by now; only the sending is held back. At 100 ms the status still
    // waits, at 101 ms it goes out. An invalid timer, as after a disconnect, lets it through at
    // once.
    if (statusTimer.isValid() && statusTimer.elapsed() <= statusThrottleMs)
        return true;
    statusTimer.start();
    // The key is reported only while the cache is valid; otherwise receivers see no key at all.
    if (configCacheValid)
        status.configKey = configKey;
    else
        status.configKey.reset();
    emit adcStatusUpdated(status);
    return true;
}

void TarvelDevice::on_deviceConnected()
{
    ModularVuskDevice::on_deviceConnected();
    // What the board holds after a reconnect is unknown, so the next write must not be shortened
    // by comparing with the old cache.
    dropConfigCache();
    // The soft run goes off at once, because the configuration itself follows only with the
    // deferred sync. With key -1 neither happens.
    if (configKey != -1 && isConnected()) {
        writeSoftRun(false);
        syncConfigDeferred();
    }
}

void TarvelDevice::on_deviceDisconnected()
{
    ModularVuskDevice::on_deviceDisconnected();
    dropConfigCache();
    // A lost board is reported at once, whatever the throttle says; the next connection's first
    // status then goes out at once too.
    status.connected = false;
    status.configKey.reset();
    statusTimer.invalidate();
    emit adcStatusUpdated(status);
}

void TarvelDevice::enforceConfigConstraints(ModularDeviceConfig *cfg)
{
    if (!cfg)
        return;
    cfg->ovikCoreConfig.makeWaveRecConfig(&cfg->waveRecConfig, getDeviceId());
    cfg->ovikCoreConfig.makeWaveTrigConfig(&cfg->waveTrigConfig);
    // The offsets are replaced outright: a configuration without calibrated channels ends up with
    // an empty vector.
    cfg->adcBaselineOffsets = baselineOffsets(cfg->calResult, getDeviceIndex());
}

std::optional<CalResult> TarvelDevice::performCalibration()
{
    if (!isConnected())
        return std::nullopt;
    const QMap<int, QSharedPointer<WaveBlcModule>> modules = getModules<WaveBlcModule>();
    if (modules.isEmpty())
        return std::nullopt;
    // Only the module with the lowest key is used, as QMap is sorted by key.
    const QSharedPointer<WaveBlcModule> blc = modules.first();
    QElapsedTimer timer;
    timer.start();
    const std::optional<WaveBlcStatus> blcStatus = blc->readStatus();
    if (!blcStatus)
        return std::nullopt;
    CalResult result;
    result.index = getDeviceIndex();
    result.nCh = blcStatus->nCh;
    if (!blc->readBaseline(&result.baseline, calibrationSamples))
        return std::nullopt;
    qInfo().noquote() << QStringLiteral("calibrateBaseline: %1 ms").arg(timer.elapsed());
    result.temps = readTemp();
    return result;
}

void TarvelDevice::startCalibration(const ConfigKey &cal_key)
{
    const std::optional<CalResult> result = performCalibration();
    if (!result) {
        // The board on a line of its own; the failure in the words every program logs it with.
        qWarning().noquote() << QStringLiteral("[%1] No baseline calibration result").arg(getIdent());
        qWarning().noquote() << QStringLiteral("Calibration failed");
        emit calibrateFinished(getDeviceIndex(), ConfigKey(-1));
        return;
    }
    // The result goes out before the finish signal. If the board was lost after the measurement,
    // the result is still sent, but the finish carries key -1 as after a failure.
    emit calResultChanged(*result);
    emit calibrateFinished(getDeviceIndex(), isConnected() ? cal_key : ConfigKey(-1));
}

void TarvelDevice::preRunReset(const QVariant &startEvNum, const RcRunId &)
{
    preRunActions(startEvNum);
}

bool needReset(const QMap<DeviceIndex, ModularDeviceStatus> &known, const ModularDeviceStatus &status)
{
    const auto it = known.constFind(status.index);
    if (it == known.cend())
        return true;
    // known is only read here, so the caller has to store the new status, or the same change is
    // reported again.
    return !(it->sdbData == status.sdbData);
}

QVector<short> baselineOffsets(const CalResult &calResult, const DeviceIndex &board)
{
    // The vector reaches up to the highest accepted channel, and gaps are 0 because resize clears
    // new elements. Means of 12.7 for channel 0 and -5.2 for channel 3 give -12, 0, 0, 5.
    QVector<short> offsets;
    for (auto it = calResult.baseline.cbegin(); it != calResult.baseline.cend(); ++it) {
        const int ch = it.key();
        if (ch < 0 || ch >= maxOffsetChannels) {
            qWarning().noquote() << QStringLiteral("[%1] Calibration result names channel %2: no such channel, skipped")
                                        .arg(board.toString())
                                        .arg(ch);
            continue;
        }
        if (offsets.size() < ch + 1)
            offsets.resize(ch + 1);
        const double mean = it.value().mean;
        // This has to come before the conversion: a NaN passes both limit tests there and would
        // reach the cast, which is undefined for it.
        if (!std::isfinite(mean)) {
            qWarning().noquote() << QStringLiteral("[%1] Calibrated baseline of channel %2 is %3: offset 0")
                                        .arg(board.toString())
                                        .arg(ch)
                                        .arg(mean);
            offsets[ch] = 0;
            continue;
        }
        offsets[ch] = saturatedNegatedMean(mean);
    }
    return offsets;
}
