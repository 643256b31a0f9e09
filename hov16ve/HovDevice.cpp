/*
 * Runs one counter board: it sets up the modules, writes their config, reads status, collects
 * histograms on a timer and searches for the comparator offsets. initModules stores the build
 * parameters on which the histogram reads and the channel count depend. A new connection starts a
 * calibration as a bus job; its result reaches calResult through calResultChanged, a config sync
 * is requested, and enforceConfigConstraints turns thresholds plus offsets into DAC codes. The
 * status record is shared: the histogram pass refreshes its cycle and histogram parts by itself,
 * outside readStatus.
 */
#include "HovDevice.h"

#include "HovDacCalibrator.h"
#include "HovDacConfigBuilder.h"
#include "HovDacConverter.h"
#include "HovHistReadout.h"

#include <qem-daq/device/modules/Ad5328Module.h>
#include <qem-daq/device/modules/Ddr3StreamFifoModule.h>
#include <qem-daq/device/modules/HovCycleCountersModule.h>
#include <qem-daq/device/modules/HovHistModule.h>
#include <qem-daq/device/modules/HovInputModule.h>
#include <qem-daq/device/modules/HovStreamModule.h>
#include <qem-daq/sim/SimulatedBoardFactory.h>
#include <qem-daq/sim/SimulatedHovBoard.h>

#include <QDebug>
#include <QElapsedTimer>
#include <QTimer>

namespace {

// --simulate makes boards of this kind from the program's own model of the unit.
const bool simulatedKindRegistered = [] {
    // Runs while static objects are initialized, so the kind is registered without an explicit
    // call.
    SimulatedBoardFactory::registerKind(HovDevice::DeviceKind, [](const DeviceIndex &index) -> SimulatedBoard * {
        auto *board = new SimulatedHovBoard(index);
        board->setLive(true);
        board->setJournalLimit(1000); // a long run keeps only the latest calls
        return board;
    });
    return true;
}();

// A missing plot setting reads as the record's defaults (enabled, 1000 us).
HovHistPlotConfig plotConfigOf(const ModularDeviceConfig &config, int hId)
{
    return config.hovCoreConfig.hist.plotConfigs.value(hId, HovHistPlotConfig());
}

} // namespace

HovDevice::HovDevice(const DeviceIndex &deviceIndex)
    : ModularVuskDevice(deviceIndex, status, nullptr)
{
    Q_UNUSED(simulatedKindRegistered);
    status.index = deviceIndex;
    histTimer = new QTimer(this);
    calibrator = std::make_unique<HovDacCalibrator>(&HovDacConfigBuilder::instance(), CmpReadCount);
    histTimer->setInterval(HistReadIntervalMs);
    // Single-shot because readHists re-arms the timer at its end: the interval counts from the end
    // of one pass to the start of the next, so a slow read cannot pile up timeouts.
    histTimer->setSingleShot(true);
    connect(histTimer, &QTimer::timeout, this, &HovDevice::readHists);
    connect(this, &HovDevice::calResultChanged, this, &HovDevice::setCalResult);
    histTimer->start();
}

HovDevice::~HovDevice()
{
    // A calibration still running uses the calibrator and the modules below.
    waitForBusJob();
    ddr3Module.reset();
    cycleModule.reset();
    streamModule.reset();
    histModule.reset();
    inputModule.reset();
}

// ---- modules ----

void HovDevice::createModules()
{
    ModularVuskDevice::createModules();
    inputModule = createSingleModule<HovInputModule>();
    histModule = createSingleModule<HovHistModule>();
    streamModule = createSingleModule<HovStreamModule>();
    cycleModule = createSingleModule<HovCycleCountersModule>();
    ddr3Module = createSingleModule<Ddr3StreamFifoModule>();
}

void HovDevice::initModules()
{
    ModularVuskDevice::initModules();
    // Cleared first, so that a module absent this time leaves its part empty instead of keeping
    // values from an earlier initialization.
    buildParams = HovBuildParams();
    if (inputModule)
        buildParams.input = inputModule->buildParams();
    if (histModule) {
        buildParams.hist = histModule->buildParams();
        buildParams.histMaps = histModule->histMaps();
    }
    if (streamModule)
        buildParams.stream = streamModule->buildParams();
    // In the fixed memory map the histogram count comes from the input block, so the parameters of
    // both blocks must be in place by now.
    if (histModule && buildParams.input && buildParams.hist
        && buildParams.hist->memMap == HovHistBuildParams::MEM_MAP_FIXED)
        histModule->setHistCount(buildParams.input->nHist);
    // The calibrator holds its own shared references. Without this handover it would go on using
    // the modules of an earlier createModules.
    calibrator->setInputModule(inputModule);
    calibrator->setDacModule(getFirstModule<Ad5328Module>());
    emit buildParametersUpdated(index, buildParams);
}

// ---- configuration and status ----

bool HovDevice::writeConfig()
{
    // Writes just the blocks that differ from the cached config, or all present ones when the
    // cache is not valid. A failed block does not stop the later ones, but makes the whole result
    // false.
    bool ok = ModularVuskDevice::writeConfig();
    const HovCoreConfig &core = config.hovCoreConfig;
    const HovCoreConfig &cached = configCache.hovCoreConfig;

    // The stream settings are compared one by one, so a setting added to the stream config must be
    // added here too, or a change to it alone would not cause a write.
    const bool streamSame = configCacheValid && core.stream.enabled == cached.stream.enabled
        && core.stream.pktTimeout == cached.stream.pktTimeout && core.stream.slice == cached.stream.slice
        && core.stream.ceMonitorEn == cached.stream.ceMonitorEn && core.stream.histCeEn == cached.stream.histCeEn;
    if (!streamSame && streamModule)
        ok &= streamModule->writeConfig(core.stream);

    const bool histSame = configCacheValid && core.hist.logConfigs == cached.hist.logConfigs
        && core.hist.plotConfigs == cached.hist.plotConfigs;
    if (!histSame && histModule)
        ok &= histModule->writeConfig(core.hist);

    const bool inputsSame = configCacheValid && core.inputs == cached.inputs;
    if (!inputsSame && inputModule)
        ok &= inputModule->writeConfig(core.inputs);

    return ok;
}

bool HovDevice::readStatus()
{
    if (!ModularVuskDevice::readStatus())
        return false;

    // Each part is emptied before its read. A missing module leaves it empty and is no failure; a
    // failed read ends the pass without signals, and the parts after it keep their earlier values.
    status.inputStatus.reset();
    if (inputModule) {
        HovInputStatus input;
        if (!inputModule->readStatus(&input))
            return false;
        status.inputStatus = input;
    }
    status.cycleStatus.reset();
    if (cycleModule) {
        HovCycleStatus cycle;
        if (!cycleModule->readStatus(&cycle))
            return false;
        status.cycleStatus = cycle;
    }
    status.histStatus.reset();
    if (histModule) {
        HovHistStatus hist;
        if (!histModule->readStatus(&hist))
            return false;
        status.histStatus = hist;
    }
    status.ddr3StreamFifoStatus.reset();
    if (ddr3Module) {
        Ddr3StreamFifoStatus ddr3;
        if (!ddr3Module->readStatus(&ddr3))
            return false;
        status.ddr3StreamFifoStatus = ddr3;
    }

    emit statusUpdated(status);
    if (status.cycleStatus)
        emit cycleStatusUpdated(index, *status.cycleStatus);
    return true;
}

// ---- histograms ----

std::optional<HovHistData> HovDevice::readLogHist(ushort hId)
{
    // An empty result makes readHists skip this histogram for the pass and go on with the next
    // one.
    if (!buildParams.hist)
        return std::nullopt;
    const std::optional<quint32> size = hovhist::histSize(buildParams.hist->logSizeLog2);
    if (!size)
        return std::nullopt;
    const quint32 base = buildParams.hist->memMap == HovHistBuildParams::MEM_MAP_FIXED ? 0 : buildParams.hist->logBase;
    const std::optional<quint32> address = hovhist::histAddress(base, hId, *size);
    if (!address)
        return std::nullopt;
    QVector<quint32> words;
    // The last bin is not read.
    if (!memReadBlk(*address, *size - 1, &words))
        return std::nullopt;
    return hovhist::logHistPoints(words);
}

std::optional<HovHistData> HovDevice::readPlotHist(ushort hId)
{
    // Reads only the slices added since the last call, appends them to the history and builds the
    // curve from the whole history. The slice count comes from status, so readHists refreshes that
    // just before.
    if (!buildParams.hist || !status.cycleStatus || !status.histStatus)
        return std::nullopt;
    if (hId >= status.histStatus->channels.size() || hId >= status.cycleStatus->gates.size())
        return std::nullopt;
    const std::optional<quint32> size = hovhist::histSize(buildParams.hist->plotSizeLog2);
    if (!size)
        return std::nullopt;
    // A slice time of 0 gives no time axis: no plot.
    const quint32 sliceTime = plotConfigOf(config, hId).sliceTime;
    if (sliceTime == 0)
        return std::nullopt;

    const HovGateStatus &gate = status.cycleStatus->gates.at(hId);
    // Never more slices than the histogram holds: nothing is read twice or from the next histogram.
    const quint32 written = qMin(status.histStatus->channels.at(hId).slicesWritten, *size);

    auto it = plotHistory.find(hId);
    if (it == plotHistory.end()) {
        PlotHistHistory fresh;
        fresh.gateCnt = int(gate.gateCnt);
        it = plotHistory.insert(hId, fresh);
    }
    PlotHistHistory &h = *it;
    // The slice count falling below the read position shows the new gate: with 120 slices read and
    // only 15 written, the history is emptied and reading restarts at slice 0.
    if (h.readPos > written) {
        // The board started a new gate; its curve is not cut at the old gate's last hit.
        h.readPos = 0;
        h.gateCnt = int(gate.gateCnt);
        h.lastHit.reset();
        h.points.clear();
    }

    const quint32 base = buildParams.hist->memMap == HovHistBuildParams::MEM_MAP_FIXED ? FixedPlotBase
                                                                                         : buildParams.hist->plotBase;
    const std::optional<quint32> address = hovhist::histAddress(base, hId, *size, h.readPos);
    if (!address)
        return std::nullopt;
    QVector<quint32> words;
    // The subtraction cannot wrap, because a read position past written was reset above. With 40
    // slices read and 55 written, 15 words are fetched from slice 40 on. On failure nothing is
    // appended, so the next pass asks for the same slices again.
    if (!memReadBlk(*address, written - h.readPos, &words))
        return std::nullopt;
    hovhist::appendPlotSlices(&h, words, sliceTime * 1e-6);
    return hovhist::plotCurve(h, gate);
}

void HovDevice::readHists()
{
    // Every pass ends by re-arming the timer, whatever its path.
    struct Rearm
    {
        QTimer *timer;
        ~Rearm() { timer->start(HistReadIntervalMs); }
    } rearm{histTimer};

    if (!isConnected() || !buildParams.input || !buildParams.hist)
        return;
    // Fresh values are needed because the plot read relies on the current slice count. They are
    // emptied first so that a missing module ends the pass instead of pairing old counts with new
    // memory contents.
    status.cycleStatus.reset();
    status.histStatus.reset();
    if (cycleModule)
        status.cycleStatus = cycleModule->readStatus();
    if (histModule)
        status.histStatus = histModule->readStatus();
    if (!status.cycleStatus || !status.histStatus)
        return;

    HovDevHists hists;
    for (ushort id = 0; id < buildParams.input->nHist; ++id) {
        const HovHistPlotConfig plotConfig = plotConfigOf(config, id);
        if (plotConfig.enabled == 0)
            continue;
        // A histogram is published only with both halves. If this read fails, the plot is not
        // touched and its new slices wait for a later pass.
        std::optional<HovHistData> log = readLogHist(id);
        if (!log)
            continue;
        std::optional<HovHistData> plot = readPlotHist(id);
        if (!plot)
            continue;
        // The successful plot read has already created this entry, so the lookup does not insert
        // an empty one.
        const PlotHistHistory &h = plotHistory[id];
        HovHist hist;
        hist.plot = std::move(*plot);
        hist.time = std::move(*log);
        hist.gateCnt = h.gateCnt;
        // Slices times microseconds, given in seconds: 250 slices of 1000 us make 0.25 s.
        hist.curGateTime = h.readPos * 1e-6 * plotConfig.sliceTime;
        hist.sliceTime = plotConfig.sliceTime * 1e-6;
        hists.insert(id, hist);
    }
    // The map is sent even when empty, for instance when every plot is disabled.
    emit histUpdated(index, hists);
}

// ---- calibration ----

void HovDevice::on_deviceConnected()
{
    ModularVuskDevice::on_deviceConnected();
    emit deviceConnectedFw(index, getFirmwareVersionStr());
    // The calibration is reported under the key of the cached config, or under configKey when
    // there is none.
    startCalibration(configCacheKey.value_or(configKey));
}

// Overwrites the first DAC config of the target with codes computed from its thresholds and the
// current offsets, whatever it held before. Without a DAC module that entry is left alone.
void HovDevice::enforceConfigConstraints(ModularDeviceConfig *target)
{
    ModularVuskDevice::enforceConfigConstraints(target);
    if (!target)
        return;
    const int n = buildParams.input ? buildParams.input->nCh : HovDacConfigBuilder::CHANNELS;
    if (!getFirstModule<Ad5328Module>())
        return;
    // The DACs serve 16 channels: a channel past them has no output and must not overwrite another's.
    const int channels = qMin(n, int(HovDacConfigBuilder::CHANNELS));
    QMap<int, int> levels;
    for (int ch = 0; ch < channels; ++ch) {
        double mv = target->hovCoreConfig.thresholds.value(ch, 0);
        if (target->hovCoreConfig.thresholdNegative.value(ch, false))
            mv = -mv;
        const double offset = calResult.thrOffsets.value(ch, 0.0);
        // Missing thresholds and offsets count as 0. A threshold of 100 with the negative flag and
        // an offset of 5 gives -95 mV, that is 2020 - 155.61 = 1864.39, truncated to code 1864.
        levels.insert(ch, HovDacConverter::thresholdToCode(mv + offset));
    }
    target->ad5328Configs[0] = HovDacConfigBuilder::instance().build(levels);
}

std::optional<QMap<int, double>> HovDevice::searchDacOffsets()
{
    // Without a DAC or input module there is nothing to search: the empty map counts as a success
    // without offsets, unlike the empty optional returned after a failed access.
    if (!getFirstModule<Ad5328Module>() || !inputModule)
        return QMap<int, double>();
    QElapsedTimer elapsed;
    elapsed.start();
    calibrator->clearIoFailure();
    const QMap<int, double> offsets = calibrator->calibrateDac(CalDacLow, CalDacHigh, CalDacStep);
    if (calibrator->ioFailed())
        return std::nullopt;
    qInfo().noquote() << "calibrateDac:" << elapsed.elapsed() << "ms";
    return offsets;
}

std::optional<CalResult> HovDevice::calibrationResult(const std::optional<QMap<int, double>> &offsets)
{
    // The search left the DACs at one of its levels: the next write must send the thresholds again.
    dropConfigCache();
    // The board may have gone while the search ran, so the connection is tested again.
    if (!offsets || !isConnected())
        return std::nullopt;
    CalResult res;
    res.index = index;
    for (auto it = offsets->cbegin(); it != offsets->cend(); ++it)
        res.thrOffsets.insert(it.key(), it.value());
    res.temps = readTemp();
    // Counts the offsets found, not the channels of the board.
    res.nCh = quint32(res.thrOffsets.size());
    return res;
}

std::optional<CalResult> HovDevice::performCalibration()
{
    // This form blocks its caller until the search ends and returns the result without storing or
    // announcing it. It refuses to start beside a bus job, since two users would move the same DAC
    // levels.
    if (!isConnected() || isBusJobRunning())
        return std::nullopt;
    return calibrationResult(searchDacOffsets());
}

void HovDevice::startCalibration(ConfigKey cal_key)
{
    // An unconnected board reports failure at once, so a listener waiting for calibrateFinished
    // still gets an answer.
    if (!isConnected()) {
        finishCalibration(cal_key, std::nullopt);
        return;
    }
    // 3344 register batches: on the board's own thread, so the event loop never waits for them.
    auto offsets = std::make_shared<std::optional<QMap<int, double>>>();
    // Both functions outlive this call, so they share the result slot by pointer: the job fills
    // it, and the completion reads it afterwards.
    const bool started = runBusJob([this, offsets] { *offsets = searchDacOffsets(); },
                                   [this, cal_key, offsets] { finishCalibration(cal_key, calibrationResult(*offsets)); });
    // A refused start is only logged; calibrateFinished is not emitted for this key.
    if (!started)
        qWarning().noquote() << QStringLiteral("[%1] A calibration is running already; calibration %2 not started")
                                    .arg(getIdent())
                                    .arg(cal_key);
}

void HovDevice::finishCalibration(ConfigKey cal_key, const std::optional<CalResult> &res)
{
    if (res) {
        // Must come first: when emitted on this object's thread, setCalResult stores the offsets
        // before listeners hear of the end and before the sync below is requested. A board lost
        // meanwhile is reported with key -1, although its offsets are kept.
        emit calResultChanged(*res);
        emit calibrateFinished(res->index, isConnected() ? cal_key : ConfigKey(-1));
        syncConfigDeferred();
        return;
    }
    qWarning("Calibration failed");
    emit calibrateFinished(index, -1);
    // After a failed search the old offsets stay; the thresholds built from them go out again.
    if (isConnected())
        syncConfigDeferred();
}

void HovDevice::setCalResult(const CalResult &newCalResult)
{
    // A result measured on another board is ignored, since its offsets do not fit these
    // comparators.
    if (newCalResult.index != index)
        return;
    calResult = newCalResult;
    // New offsets change the DAC codes even when the configured thresholds stay the same, so a
    // sync is needed.
    syncConfigDeferred();
}
