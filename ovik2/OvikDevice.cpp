/*
 * Drives one board from connection through configuration writes to calibration. Connecting looks
 * up the modules and hands two of them to the calibrator. A calibration measures baselines and
 * threshold offsets and emits them; setCalResult stores a result, and enforceConfigConstraints
 * works the stored one into later configurations. Steps that leave the board with other settings
 * than the configured ones drop the configuration cache, so the next write is a full one. The
 * pause before a rewrite polls the trigger queue and blocks the calling thread.
 */
#include "OvikDevice.h"

#include "OvikAd5328ConfigBuilder.h"
#include "OvikBoardRules.h"

#include <qem-daq/device/modules/Ad5328Module.h>
#include <qem-daq/device/modules/AdcSpiLtm9011Module.h>
#include <qem-daq/device/modules/BoardGpioModule.h>
#include <qem-daq/device/modules/DeserializersControlModule.h>
#include <qem-daq/device/modules/HitCoreModule.h>
#include <qem-daq/device/modules/TrigCtrlStatModule.h>
#include <qem-daq/device/modules/TtlIoModule.h>
#include <qem-daq/device/modules/WaveBlcModule.h>
#include <qem-daq/device/modules/WaveRecModule.h>

#include <QDebug>
#include <QElapsedTimer>

OvikDevice::OvikDevice(const DeviceIndex &deviceIndex, QObject *parent)
    : ModularVuskDevice(deviceIndex, status, parent), calibrator(std::make_unique<OvikDacCalibrator>())
{
    status.index = deviceIndex;
    // Inserted here, it stays across reconnections; it works at absolute addresses.
    legacyModule = QSharedPointer<LegacyDeviceModule>::create(VuskBusInterface(this));
    insertModuleImpl(legacyModule);
}

OvikDevice::~OvikDevice() = default;

bool OvikDevice::readStatus()
{
    // Listeners hear of successful reads only; after a failed one they keep the status they had.
    const bool ok = ModularVuskDevice::readStatus();
    if (ok)
        emit statusUpdated(status);
    return ok;
}

bool OvikDevice::writeConfig()
{
    return writeConfigAroundSoftRun();
}

QSharedPointer<AdcSpiBaseModule> OvikDevice::getAdcSpiModule() const
{
    return getFirstModule<AdcSpiLtm9011Module>();
}

void OvikDevice::on_deviceConnected()
{
    ModularVuskDevice::on_deviceConnected();

    const QSharedPointer<AdcSpiBaseModule> adcSpi = getAdcSpiModule();
    // Assigned on each connection even when the lookup finds nothing, so the calibrator never
    // keeps a module of an earlier connection.
    calibrator->ad5328 = getFirstModule<Ad5328Module>();
    calibrator->hitCore = getFirstModule<HitCoreModule>();

    // The ADCs are set up while the deserializers are held in reset.
    const QSharedPointer<DeserializersControlModule> deser = getFirstModule<DeserializersControlModule>();
    if (deser)
        deser->setDeserReset(true);
    const QMap<int, QSharedPointer<AdcSpiLtm9011Module>> adcs = getModules<AdcSpiLtm9011Module>();
    for (const QSharedPointer<AdcSpiLtm9011Module> &adc : adcs)
        adc->setup();
    if (deser)
        deser->setDeserReset(false);

    if (const QSharedPointer<WaveRecModule> waveRec = getFirstModule<WaveRecModule>()) {
        const std::optional<AdcBuildParams> &params = waveRec->adcBuildParams;
        // The lane count comes from the firmware's build parameters, so it can be set only here,
        // after the modules are known. Without parameters or an ADC module this step is skipped.
        if (params && adcSpi)
            if (const QSharedPointer<AdcSpiLtm9011Module> ltm = adcSpi.dynamicCast<AdcSpiLtm9011Module>())
                ltm->setLaneCount(params->adcLanes);
        if (OvikBoardRules::isValidAdcBuildParams(params))
            emit deviceInfoUpdated(index, OvikBoardRules::maxSampleCount(*params));
        else
            qWarning() << "Invalid AdcBuildParams";
    }

    if (const QSharedPointer<TtlIoModule> ttl = getFirstModule<TtlIoModule>())
        if (const std::optional<TtlIoConfig> cfg = ttl->readConfig())
            emit ttlIoStartupCfg(*cfg);
}

void OvikDevice::writeConfigWithPause()
{
    if (!isConnected())
        return;
    writeSoftRun(false);
    if (waitEndOfRun()) {
        // The soft run is still off when this path returns; writeConfig does the soft-run handling
        // around the write itself.
        syncConfigDeferred();
        return;
    }
    // waitEndOfRun also fails when the status cannot be read, as after a lost link; then there is
    // no board to switch on again.
    if (!isConnected())
        return;
    qWarning() << "waitEndOfRun timeout";
    // A running board must not be left stopped because the new settings could not be applied.
    if (config.run) {
        writeSoftRun(true);
        qWarning().noquote() << QStringLiteral("[%1] Board is running: soft run switched on again, new settings not written")
                                    .arg(getIdent());
    }
}

// Polls without sleeping. An unreadable status ends the wait at once, whatever time is left.
bool OvikDevice::waitEndOfRun()
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const QSharedPointer<TrigCtrlStatModule> trigCtrl = getFirstModule<TrigCtrlStatModule>();
        const std::optional<TrigCtrlStatus> trig = trigCtrl ? trigCtrl->readStatus() : std::nullopt;
        if (!trig)
            return false;
        // Tested before the clock, so a queue found empty by the last read counts as drained even
        // past the limit. A queue still filled at 1990 ms is read again; one still filled at 2001
        // ms ends the wait with false.
        if (OvikBoardRules::isTrigQueueDrained(trig->trigQueue))
            return true;
        if (clock.elapsed() > WAIT_END_OF_RUN_MS) {
            qWarning().noquote() << QStringLiteral("regRead(REG_TRIG_QUEUE): %1").arg(trig->trigQueue, 4, 16, QLatin1Char('0'));
            return false;
        }
    }
}

bool OvikDevice::softReset()
{
    if (!isConnected())
        return false;
    // The reset may change what the board holds, so the cache goes first; if the register write
    // then fails, the cost is one full write.
    dropConfigCache();
    tarnu::RegOpVector ops{tarnu::RegOp(tarnu::OpMode::Write, REG_CONTROL, 1),
                           tarnu::RegOp(tarnu::OpMode::Write, REG_CONTROL, 0)};
    return legacyModule->regOpExecRebased(ops);
}

void OvikDevice::preRunReset(const QVariant &startEvNum, const RcRunId &)
{
    preRunActions(startEvNum);
}

void OvikDevice::setCalResult(const ConfigKey &, const CalResult &newCalResult)
{
    // A result for another board is ignored.
    if (newCalResult.index != index)
        return;
    // Every commit of the dispatcher re-sends every result; only a new one is worth a rewrite (and
    // the soft-run pause it needs, which would otherwise hit running boards at every commit).
    if (newCalResult == calResult)
        return;
    // Stored before the write, because enforceConfigConstraints takes the baselines and threshold
    // offsets from calResult.
    calResult = newCalResult;
    writeConfigWithPause();
}

// Each call ends in one calibrateFinished. Key -1 stands for a failure, and also for a board that
// was measured but has lost its connection since.
void OvikDevice::startOvikCalibration(const ConfigKey &cal_key)
{
    const std::optional<CalResult> result = performOvikCalibration();
    if (result) {
        // The result is only emitted here; calResult keeps its old value until setCalResult
        // receives the new one.
        emit calResultChanged(*result);
        const ConfigKey key = isConnected() ? cal_key : ConfigKey(-1);
        emit calibrateFinished(result->index, key);
        writeConfigWithPause();
    } else {
        qWarning() << "Calibration failed";
        emit calibrateFinished(index, -1);
    }
}

std::optional<CalResult> OvikDevice::performOvikCalibration()
{
    if (!isConnected())
        return std::nullopt;
    QElapsedTimer clock;
    clock.start();
    CalResult result;
    result.index = index;

    const QSharedPointer<BoardGpioModule> gpio = getFirstModule<BoardGpioModule>();
    if (!gpio)
        return std::nullopt;
    // A copy, so switching the gain for the measurement leaves the held configuration alone.
    ModularDeviceConfig cfg = config;

    // From here on the board holds calibration settings: a failure must not leave the cache
    // believing it still holds the written configuration.
    auto measure = [&](OvikCoreConfig::Gain gain, MultichannelBaselineStats *stats) {
        // enforceConfigConstraints turns the gain into GPIO settings, and of the blocks it derives
        // only the GPIO one is written. If that write fails, no baseline is measured, as it would
        // belong to the wrong gain.
        cfg.ovikCoreConfig.setGain(gain);
        enforceConfigConstraints(&cfg);
        return gpio->writeConfig(cfg.boardGpioConfig) && calibrateBaseline(stats);
    };
    // Both gains are required: a failure at gain 1 skips gain 4 and ends the calibration without a
    // result.
    if (!measure(OvikCoreConfig::Gain1, &result.baseline) || !measure(OvikCoreConfig::Gain4, &result.baselineX4)) {
        dropConfigCache();
        return std::nullopt;
    }
    qInfo().noquote() << QStringLiteral("calibrateBaseline: %1 ms").arg(clock.elapsed());
    clock.restart();

    // Threshold offsets are optional. Without them the result still carries both baselines, and
    // enforceConfigConstraints then uses an offset of 0 for each channel.
    if (const std::optional<QMap<int, double>> offsets = calibrateDac()) {
        for (auto it = offsets->cbegin(); it != offsets->cend(); ++it)
            result.thrOffsets.insert(it.key(), it.value());
        qInfo().noquote() << QStringLiteral("calibrateDac: %1 ms").arg(clock.elapsed());
    }

    // The next write is complete and restores the gain, GPIO and hit-core settings.
    dropConfigCache();
    result.temps = readTemp();
    result.nCh = quint32(OvikCoreConfig::getNumberOfChannels(index.deviceId));
    return result;
}

bool OvikDevice::calibrateBaseline(MultichannelBaselineStats *stats)
{
    const QSharedPointer<WaveBlcModule> waveBlc = getFirstModule<WaveBlcModule>();
    if (!waveBlc || !stats)
        return false;
    const bool ok = waveBlc->readBaseline(stats, 1000);
    // Logged for a failed read too, with whatever the statistics hold by then.
    qInfo().noquote() << QStringLiteral("Waveform BLC (") + getIdent() + QStringLiteral(")\n") + stats->toString();
    return ok;
}

std::optional<QMap<int, double>> OvikDevice::calibrateDac()
{
    const QSharedPointer<Ad5328Module> dac = getFirstModule<Ad5328Module>();
    const QSharedPointer<HitCoreModule> hitCore = getFirstModule<HitCoreModule>();
    if (!dac || !hitCore)
        return std::nullopt;
    const bool hitCoreWritten = hitCore->writeConfig(HitCoreConfig());
    // The codes 1600 and 2239 lie 320 below and 319 above the zero code 1920, or about -100.1 mV
    // and +99.8 mV. Offsets found after a failed hit-core write are discarded below.
    const QMap<int, double> offsets = calibrator->calibrateDac(1600, 2239, 1);
    if (!hitCoreWritten) {
        qWarning().noquote() << "calibrateDac" << "I/O error";
        return std::nullopt;
    }
    return offsets;
}

// Works on cfg in place. The blocks are derived from the core settings first; the calibration
// values are then laid over them, so a change of order could overwrite them.
void OvikDevice::enforceConfigConstraints(ModularDeviceConfig *cfg)
{
    if (!cfg)
        return;
    OvikCoreConfig &ovik = cfg->ovikCoreConfig;
    const DeviceId kind = index.deviceId;
    const int nCh = OvikCoreConfig::getNumberOfChannels(kind);

    ovik.blc.baselineOffset = 0;

    ovik.makeTdcCoreConfig(&cfg->tdcCoreConfig, kind);
    ovik.makeWaveRecConfig(&cfg->waveRecConfig, kind);
    ovik.makeWaveTrigConfig(&cfg->waveTrigConfig);
    ovik.makeBoardGpioConfig(&cfg->boardGpioConfig);
    ovik.makeHitCoreConfig(&cfg->hitCoreConfig);

    cfg->trigCtrlStatConfig.chTrigEnMask = OvikBoardRules::channelTrigEnMask(ovik, nCh);

    // Baselines differ by gain, so the set measured at the configured gain is used. Before a first
    // calibration the set is empty and the loop changes no channel.
    const MultichannelBaselineStats &baseline = ovik.isGain4() ? calResult.baselineX4 : calResult.baseline;
    WaveBlcConfig &blc = cfg->waveBlcConfig;
    for (auto it = baseline.cbegin(); it != baseline.cend(); ++it) {
        // A channel with settings of its own keeps them, another starts from the common ones; only
        // the baseline offset is replaced in either case.
        WaveBlcChannelConfig channel = blc.channels.value(it.key(), blc.common);
        channel.baselineOffset = OvikBoardRules::baselineOffsetWord(it.value().mean);
        blc.channels.insert(it.key(), channel);
    }

    if (getFirstModule<Ad5328Module>()) {
        QMap<int, int> codes;
        // Every channel gets a code, calibrated or not.
        for (int ch = 0; ch < nCh; ++ch) {
            const int threshold = ovik.thresholds[ch];
            // Looked up, not inserted: the stored result must stay equal to the dispatcher's copy.
            const double offset = calResult.thrOffsets.value(ch, 0.0);
            codes.insert(ch, OvikBoardRules::thresholdDacCode(threshold, offset));
        }
        cfg->ad5328Configs.insert(0, OvikAd5328ConfigBuilder::instance().build(codes));
    }
}
