/*
 * Rebuilds a board's modules at every connection, brings the board to the held configuration and
 * polls its status. A connection runs connectionEstablished, which creates and initialises the
 * modules and ends in completeConnection, where the first write is requested and the poll timer
 * starts. A delivered entry goes from configRaw through enforceConfigConstraints into config, then
 * by writeConfig to the board, and a complete write becomes configCache, against which the next
 * one is compared. While a bus job runs, the end of the connection and configuration writes are
 * held back by two flags that busJobFinished resolves. Status reads fill modularStatus, a record
 * owned elsewhere and only referenced here.
 */
#include "ModularVuskDevice.h"

#include <qem-daq/device/modules/Ad5328Module.h>
#include <qem-daq/device/modules/AdcLemoMuxModule.h>
#include <qem-daq/device/modules/AdcSpiBaseModule.h>
#include <qem-daq/device/modules/DeviceModuleCatalog.h>
#include <qem-daq/device/modules/ModularBlockModule.h>
#include <qem-daq/device/modules/WaveBlcModule.h>

#include "SystemRegisters.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>

namespace {

// One line per completed write: what a board holds, for whoever follows start-up or a run.
Q_LOGGING_CATEGORY(lcConfigWrite, "qem.device.config")

} // namespace

ModularVuskDevice::ModularVuskDevice(const DeviceIndex &deviceIndex, ModularDeviceStatus &status, QObject *parent)
    : QtVuskDevice(deviceIndex, parent), modularStatus(status)
{
    // The status record belongs to the subclass and is not built yet: it is only stored here.
    m_statusTimer.setInterval(1000);
    // The timer is only prepared here; completeConnection starts it and connectionLost stops it,
    // so no poll is due before the board counts as connected.
    connect(&m_statusTimer, &QTimer::timeout, this, &ModularVuskDevice::pollStatus);
    // Notes any emission of statusUpdated, so that pollStatus can tell whether a readStatus
    // override has already sent the record and a second copy is not needed.
    connect(this, &QtVuskDevice::statusUpdated, this, [this] { m_statusSignalled = true; });
}

ModularVuskDevice::~ModularVuskDevice() = default;

// A null module is refused with -1 and leaves the map unchanged. A negative key becomes the last
// key plus one, not the first gap: with keys 0, 1 and 5 present the new module gets 6, and in an
// empty map it gets 0.
int ModularVuskDevice::insertModuleImpl(QSharedPointer<AbstractDeviceModule> module, int key)
{
    if (!module)
        return -1;
    if (key < 0)
        key = m_modules.isEmpty() ? 0 : m_modules.lastKey() + 1;
    m_modules.insert(key, module);
    // Only modules inserted while createModules runs are tied to the connection and dropped at the
    // next one. A module inserted at another time stays, so its key is taken out of the set, which
    // matters when it replaces a module that belonged to the connection.
    if (m_creatingModules)
        m_connectionModuleKeys.insert(key);
    else
        m_connectionModuleKeys.remove(key);
    return key;
}

void ModularVuskDevice::createModules()
{
    // Keys are handed out in the order of the self-description. That order therefore decides which
    // of several equal blocks getFirstModule returns and which DAC block counts as the k-th in
    // writeConfig.
    for (const SdbDevice &device : getSdb().data.devices) {
        const VuskBusInterface bus(this, device);
        switch (device.product.deviceId) {
        case QemSdbIds::TrigCtrlStat:
            insertModuleImpl(QSharedPointer<TrigCtrlStatModule>::create(bus));
            break;
        case QemSdbIds::WaveBlc:
            insertModuleImpl(QSharedPointer<WaveBlcModule>::create(bus));
            break;
        case QemSdbIds::Ad5328:
            insertModuleImpl(QSharedPointer<Ad5328Module>::create(bus));
            break;
        // An id that the catalog does not know yields a null module and is passed over, so a board
        // may list blocks that have no module here.
        default:
            // The family blocks of the framework (time-and-charge digitizer modules and others).
            if (QSharedPointer<AbstractDeviceModule> module = DeviceModuleCatalog::create(device.product.deviceId, bus))
                insertModuleImpl(module);
            break;
        }
    }
}

void ModularVuskDevice::initModules()
{
    for (auto it = m_modules.cbegin(); it != m_modules.cend(); ++it) {
        const QSharedPointer<AbstractDeviceModule> &module = it.value();
        // A module without bus access may well fail its init, since its block is not on the board,
        // so that failure is not logged. Modules that are not of the easy kind count as reachable.
        // A failure does not stop the loop or the connection.
        const auto *easy = dynamic_cast<const AbstractEasyDeviceModule *>(module.data());
        const bool reachable = !easy || easy->isBusAccessible();
        if (!module->init() && reachable)
            qWarning().noquote() << QStringLiteral("[%1] Module %2 failed to initialise").arg(getIdent()).arg(it.key());
    }
    // This is a second pass so that each post_init runs when init has already been called on all
    // modules, including those with higher keys.
    for (const QSharedPointer<AbstractDeviceModule> &module : qAsConst(m_modules))
        module->post_init();
    // Here and below, build parameters are reported only when the module exists and holds them.
    // Only the module with the smallest key is asked, so a second block of the same kind is not
    // reported.
    const QSharedPointer<TrigCtrlStatModule> trigCtrl = getFirstModule<TrigCtrlStatModule>();
    if (trigCtrl && trigCtrl->buildParams)
        emit trigCtrlBpUpdated(index, *trigCtrl->buildParams);
    const QSharedPointer<FirFilterModule> firFilter = getFirstModule<FirFilterModule>();
    if (firFilter && firFilter->buildParams)
        emit firFilterBpUpdated(index, *firFilter->buildParams);
    const QSharedPointer<DeserializersControlModule> deser = getFirstModule<DeserializersControlModule>();
    if (deser && deser->buildParams)
        emit deserializersControlBpUpdated(index, *deser->buildParams);
    const QSharedPointer<WaveRecModule> waveRec = getFirstModule<WaveRecModule>();
    if (waveRec && waveRec->adcBuildParams)
        emit adcBuildParamsUpdated(index, *waveRec->adcBuildParams);
    const QSharedPointer<AdcLemoMuxModule> lemoMux = getFirstModule<AdcLemoMuxModule>();
    if (lemoMux && lemoMux->buildParams)
        emit adcLemoMuxBpUpdated(index, *lemoMux->buildParams);
    const QSharedPointer<Gix16SfpTriggerModule> sfpTrigger = getFirstModule<Gix16SfpTriggerModule>();
    if (sfpTrigger && sfpTrigger->buildParams)
        emit gix16SfpTrigBpUpdated(index, *sfpTrigger->buildParams);
    const QSharedPointer<GixDecDesModule> decDes = getFirstModule<GixDecDesModule>();
    if (decDes && decDes->buildParams)
        emit gixDecDesBpUpdated(index, *decDes->buildParams);
    const QSharedPointer<Gix40LvdsLuminosityModule> lum = getFirstModule<Gix40LvdsLuminosityModule>();
    if (lum && lum->buildParams)
        emit gix40LvdsLuminosityBpUpdated(index, *lum->buildParams);
    const QSharedPointer<Gix40LvdsTofTriggerModule> tof = getFirstModule<Gix40LvdsTofTriggerModule>();
    if (tof && tof->buildParams)
        emit gix40LvdsTofTriggerBpUpdated(index, *tof->buildParams);
}

// Called by the base class once the transport is open and the self-description is stored. The
// cache goes first, because a board that comes back may hold anything and the next write must send
// all blocks.
void ModularVuskDevice::connectionEstablished()
{
    dropConfigCache();
    for (int key : qAsConst(m_connectionModuleKeys))
        m_modules.remove(key);
    m_connectionModuleKeys.clear();
    // The flag must enclose createModules alone: it marks what is inserted meanwhile as belonging
    // to this connection. Modules added from initModules or on_deviceConnected are kept across
    // connections.
    m_creatingModules = true;
    createModules();
    m_creatingModules = false;
    initModules();
    // The calls before this check can run overridden code that disconnects the board. Going on
    // would mark a board as connected after connectionLost has already reported it gone.
    if (!isConnected())
        return;
    modularStatus.connected = true;
    modularStatus.index = index;
    modularStatus.sdbData = getSdb().data;
    on_deviceConnected();
    if (!isConnected())
        return;
    // A connection-time job (a calibration) runs first: the board counts as connected after it.
    if (isBusJobRunning()) {
        // The rest of the connection is left to busJobFinished; until then neither deviceConnected
        // is emitted nor the status timer started.
        m_connectionAfterBusJob = true;
        return;
    }
    completeConnection();
}

void ModularVuskDevice::completeConnection()
{
    // The signal goes out before the write is requested. If a directly connected slot delivers an
    // entry, its request and the one below merge into a single write, because syncConfigDeferred
    // keeps only one pending.
    emit deviceConnected(index);
    if (configKey != -1)
        syncConfigDeferred();
    m_statusTimer.start();
}

// Runs on the board's own thread after the job's done callback. Both flags can be set at once; the
// two sync requests then collapse into one queued write. The connection state is checked again
// because the board may have gone while the job ran.
void ModularVuskDevice::busJobFinished()
{
    if (m_connectionAfterBusJob) {
        m_connectionAfterBusJob = false;
        if (isConnected())
            completeConnection();
    }
    if (m_syncAfterBusJob) {
        m_syncAfterBusJob = false;
        syncConfigDeferred();
    }
}

void ModularVuskDevice::connectionLost()
{
    // Without this reset, a job that ends after a reconnection could complete a connection on
    // behalf of the lost one.
    m_connectionAfterBusJob = false;
    m_statusTimer.stop();
    on_deviceDisconnected();
    // The other fields of the record keep their last values, so receivers must look at connected
    // before they use them. The base class emits deviceDisconnected after this method returns.
    modularStatus.connected = false;
    emit statusUpdated(modularStatus);
}

void ModularVuskDevice::on_deviceConnected()
{
    qInfo().noquote() << QStringLiteral("[%1] Firmware %2").arg(getIdent(), getFirmwareVersionStr());
}

void ModularVuskDevice::on_deviceDisconnected()
{
    // What the board holds is unknown from now on.
    dropConfigCache();
}

// Entries for other boards are ignored, so one dispatcher signal can serve several boards.
void ModularVuskDevice::setDeviceConfig(const DeviceIndex &target, const ConfigKey &key,
                                        const ModularDeviceConfig &entry)
{
    if (target != index)
        return;
    // The same content under another key changes only the key and causes no bus traffic. The test
    // for -1 is needed because configRaw starts as a default configuration: a first entry equal to
    // the defaults would otherwise be taken as already held and not be written.
    if (configKey != -1 && entry == configRaw) {
        configKey = key;
        return;
    }
    configRaw = entry;
    configKey = key;
    syncConfigDeferred();
}

void ModularVuskDevice::syncConfigDeferred()
{
    if (m_syncPending)
        return;
    // Set before the call is queued and cleared when performConfigSync starts, so three entries
    // delivered in one event-loop pass give one write, with the last entry.
    m_syncPending = true;
    QMetaObject::invokeMethod(this, &ModularVuskDevice::performConfigSync, Qt::QueuedConnection);
}

void ModularVuskDevice::performConfigSync()
{
    // Cleared before the early returns and before the write. An entry that arrives during the
    // write then queues a further one instead of being lost.
    m_syncPending = false;
    if (!isConnected() || configKey == -1)
        return;
    // A write now would meet the job's register traffic (a calibration's DAC levels).
    if (isBusJobRunning()) {
        // The request is remembered, not dropped: busJobFinished queues it again, and the entry
        // held at that time is the one written.
        m_syncAfterBusJob = true;
        return;
    }
    // The key is copied so that the cache key and the log line name the entry this write started
    // from, even if configKey changes meanwhile.
    const ConfigKey key = configKey;
    // Starting from the raw entry keeps constraint changes from piling up over several writes. It
    // also leaves configRaw as delivered, which setDeviceConfig relies on when it compares
    // entries.
    config = configRaw;
    enforceConfigConstraints(&config);
    if (writeConfig()) {
        // The cache takes the constrained configuration, since that is what was sent, and only
        // after every step succeeded.
        configCache = config;
        configCacheKey = key;
        configCacheValid = true;
        qCDebug(lcConfigWrite).noquote() << QStringLiteral("[%1] Configuration %2 written").arg(getIdent()).arg(key);
    } else {
        // Part of it may have reached the board: the next write must send every block.
        dropConfigCache();
        qWarning().noquote() << QStringLiteral("[%1] Configuration %2 not written completely").arg(getIdent()).arg(key);
    }
}

void ModularVuskDevice::enforceConfigConstraints(ModularDeviceConfig *) {}

namespace {

template<class M>
bool reachable(const QSharedPointer<M> &module)
{
    // Covers both a missing module and one that exists without a block behind it, as
    // createSingleModule makes when the board lists none.
    return module && module->isBusAccessible();
}

} // namespace

bool ModularVuskDevice::writeConfig()
{
    // In the steps below the write stands to the left of "&& ok", so it runs even after an earlier
    // failure. With the operands swapped, the first failed block would suppress all later ones.
    const bool full = !configCacheValid;
    bool ok = true;

    // Entry k of ad5328Configs belongs to the board's k-th DAC block.
    const QList<QSharedPointer<Ad5328Module>> dacs = getModules<Ad5328Module>().values();
    // Entries count DAC modules by position, not by module key. With DAC modules under keys 2 and
    // 5, entry 0 goes to module 2 and entry 1 to module 5, while entry 2 is skipped without
    // counting as a failure.
    for (auto it = config.ad5328Configs.cbegin(); it != config.ad5328Configs.cend(); ++it) {
        if (it.key() < 0 || it.key() >= dacs.size() || !reachable(dacs[it.key()]))
            continue;
        // An entry the cache lacks counts as changed. An entry that is in the cache but no longer
        // in config causes no write, so that DAC keeps its levels.
        const auto cached = configCache.ad5328Configs.constFind(it.key());
        if (full || cached == configCache.ad5328Configs.cend() || *cached != it.value())
            ok = dacs[it.key()]->writeConfig(it.value()) && ok;
    }

    const QSharedPointer<TrigCtrlStatModule> trigCtrl = getFirstModule<TrigCtrlStatModule>();
    if (reachable(trigCtrl) && (full || config.trigCtrlStatConfig != configCache.trigCtrlStatConfig))
        ok = trigCtrl->writeConfig(config.trigCtrlStatConfig) && ok;

    const QSharedPointer<WaveBlcModule> waveBlc = getFirstModule<WaveBlcModule>();
    if (reachable(waveBlc) && (full || config.waveBlcConfig != configCache.waveBlcConfig))
        ok = waveBlc->writeConfig(config.waveBlcConfig) && ok;
    // Boards that take baseline offsets get them from their calibration (enforceConfigConstraints);
    // the others never hold any, and nothing is written for them.
    if (reachable(waveBlc) && (config.adcBaselineOffsets != configCache.adcBaselineOffsets
                               || (full && !config.adcBaselineOffsets.isEmpty())))
        ok = waveBlc->writeAdcOffsets(config.adcBaselineOffsets) && ok;

    // Modules that own further blocks write them themselves, in key order.
    for (const QSharedPointer<AbstractDeviceModule> &module : qAsConst(m_modules)) {
        // A module takes part only if it offers both interfaces: ModularBlockModule for the write
        // and AbstractEasyDeviceModule for the access test. The block receives config, the cache
        // and the full flag, and compares for itself.
        auto *block = dynamic_cast<ModularBlockModule *>(module.data());
        const auto *easy = dynamic_cast<const AbstractEasyDeviceModule *>(module.data());
        if (block && easy && easy->isBusAccessible())
            ok = block->writeModularConfig(config, configCache, full) && ok;
    }

    return ok;
}

// A failed block does not end the read: the others are still read, and the result tells whether
// all succeeded. A block the board lacks is no failure.
bool ModularVuskDevice::readStatus()
{
    if (!isConnected())
        return false;
    bool ok = true;

    quint16 fpga = 0;
    quint16 board = 0;
    // Both registers travel in one call, so the two temperatures are taken together or the whole
    // sensor record is dropped.
    tarnu::RegOpVector ops{tarnu::RegOp(tarnu::OpMode::Read, SystemRegisters::REG_TEMP_FPGA, 0, &fpga),
                           tarnu::RegOp(tarnu::OpMode::Read, SystemRegisters::REG_TEMP_BOARD, 0, &board)};
    if (regOpExec(ops)) {
        // Starts from the previous record so that readCount goes on counting and other sensor
        // fields survive. After a failed read the record is empty and the count starts over.
        SensorsStatus sensors = modularStatus.sensors.value_or(SensorsStatus());
        sensors.dieTemp = fpga;
        sensors.boardTemp = board;
        // The registers hold signed tenths of a degree. A raw 253 gives 25.3, and 65526 becomes
        // -10 as qint16, thus -1.0; without the cast it would read 6552.6.
        sensors.temps = {{QStringLiteral("fpga"), qint16(fpga) / 10.0}, {QStringLiteral("board"), qint16(board) / 10.0}};
        ++sensors.readCount;
        modularStatus.sensors = sensors;
    } else {
        modularStatus.sensors.reset();
        ok = false;
    }

    const QSharedPointer<TrigCtrlStatModule> trigCtrl = getFirstModule<TrigCtrlStatModule>();
    // Emptied before the read, so a missing module or a failed read leaves no old event number
    // behind.
    modularStatus.evNumStatus.reset();
    if (reachable(trigCtrl)) {
        if (const std::optional<TrigCtrlStatus> trig = trigCtrl->readStatus())
            modularStatus.evNumStatus = EvNumStatus{trig->trigQueue, trig->evNum};
        else
            ok = false;
    }

    const QSharedPointer<WaveBlcModule> waveBlc = getFirstModule<WaveBlcModule>();
    modularStatus.waveBlcStatus.reset();
    if (reachable(waveBlc)) {
        modularStatus.waveBlcStatus = waveBlc->readStatus();
        ok = modularStatus.waveBlcStatus.has_value() && ok;
    }

    for (const QSharedPointer<AbstractDeviceModule> &module : qAsConst(m_modules)) {
        auto *block = dynamic_cast<ModularBlockModule *>(module.data());
        const auto *easy = dynamic_cast<const AbstractEasyDeviceModule *>(module.data());
        if (block && easy && easy->isBusAccessible())
            ok = block->readModularStatus(&modularStatus) && ok;
    }

    modularStatus.connected = isConnected();
    modularStatus.index = index;
    modularStatus.sdbData = getSdb().data;
    return ok && isConnected();
}

// Reads the same registers as readStatus but leaves the status record and its read count alone.
QMap<QString, double> ModularVuskDevice::readTemp()
{
    quint16 fpga = 0;
    quint16 board = 0;
    tarnu::RegOpVector ops{tarnu::RegOp(tarnu::OpMode::Read, SystemRegisters::REG_TEMP_FPGA, 0, &fpga),
                           tarnu::RegOp(tarnu::OpMode::Read, SystemRegisters::REG_TEMP_BOARD, 0, &board)};
    if (!regOpExec(ops))
        return {};
    return {{QStringLiteral("fpga"), qint16(fpga) / 10.0}, {QStringLiteral("board"), qint16(board) / 10.0}};
}

bool ModularVuskDevice::writeConfigAroundSoftRun(const std::function<bool()> &alsoWrite)
{
    // With config.run set, the soft run is not switched off first, so a running board is
    // reconfigured without a stop. Otherwise it goes off before any block changes.
    bool ok = config.run ? true : writeSoftRun(false);
    // The qualified name bypasses virtual dispatch. An override of writeConfig that calls this
    // helper would otherwise end up calling itself.
    ok = ModularVuskDevice::writeConfig() && ok;
    if (alsoWrite)
        ok = alsoWrite() && ok;
    if (config.run)
        ok = writeSoftRun(true) && ok;
    return ok;
}

bool ModularVuskDevice::writeSoftRun(bool on)
{
    const QSharedPointer<TrigCtrlStatModule> trigCtrl = getFirstModule<TrigCtrlStatModule>();
    // Unlike in writeConfig, a missing trigger block makes this fail, and with it
    // writeConfigAroundSoftRun.
    return reachable(trigCtrl) && trigCtrl->writeSoftRun(on);
}

QSharedPointer<AdcSpiBaseModule> ModularVuskDevice::getAdcSpiModule() const
{
    return getFirstModule<AdcSpiBaseModule>();
}

void ModularVuskDevice::preRunActions(const QVariant &startEvNum)
{
    bool isNumber = false;
    const qulonglong evNum = startEvNum.toULongLong(&isNumber);
    // An invalid variant or text that is not a number leaves the board's counter as it is, without
    // a warning.
    if (!startEvNum.isValid() || !isNumber)
        return;
    const QSharedPointer<TrigCtrlStatModule> trigCtrl = getFirstModule<TrigCtrlStatModule>();
    // The counter takes 32 bits, so a larger number is cut: 4294967298 is preset as 2.
    if (!reachable(trigCtrl) || !trigCtrl->writeEvNumStart(quint32(evNum)))
        qWarning().noquote() << QStringLiteral("[%1] Cannot preset the event number %2").arg(getIdent()).arg(evNum);
}

void ModularVuskDevice::evNumRequest(int request)
{
    const QSharedPointer<TrigCtrlStatModule> trigCtrl = getFirstModule<TrigCtrlStatModule>();
    const std::optional<TrigCtrlStatus> trig = reachable(trigCtrl) ? trigCtrl->readStatus() : std::nullopt;
    // The first field carries the request passed in, where readStatus puts the trigger queue. The
    // next status read replaces it.
    if (trig)
        modularStatus.evNumStatus = EvNumStatus{quint32(request), trig->evNum};
    else
        modularStatus.evNumStatus.reset();
}

void ModularVuskDevice::setStatusPollInterval(int ms)
{
    // At least 1 ms is kept, because a Qt timer with interval 0 fires on every pass of the event
    // loop.
    m_statusTimer.setInterval(qMax(1, ms));
}

void ModularVuskDevice::pollStatus()
{
    if (!isConnected())
        return;
    // Must be cleared right before the read: only an emission made during readStatus may suppress
    // the one at the end of this method.
    m_statusSignalled = false;
    const bool ok = readStatus();
    if (!isConnected())
        return;
    // The block signals depend only on their own record, so they are sent even when another block
    // failed and the full status is held back.
    if (modularStatus.gixDecDesStatus)
        emit gixDecDesStatusUpdated(index, *modularStatus.gixDecDesStatus);
    // A block read that failed left its record empty: nothing is reported for it.
    if (modularStatus.gix40LvdsLuminosityStatus)
        emit gix40LvdsLuminosityStatusUpdated(index, *modularStatus.gix40LvdsLuminosityStatus);
    if (modularStatus.gix40LvdsTofTriggerStatus)
        emit gix40LvdsTofTriggerStatusUpdated(index, *modularStatus.gix40LvdsTofTriggerStatus);
    if (ok && !m_statusSignalled)
        emit statusUpdated(modularStatus);
}

// Runs to its end in the calling thread and emits both signals on every path, so a caller waiting
// for the result is released even without a connection or an ADC module. Pass a calKey other than
// -1, because -1 stands for failure in both signals.
void ModularVuskDevice::startAdcSrdDesCalibration(const ConfigKey &calKey, bool hardMode, const QString &resDir)
{
    ConfigKey result = -1;
    QString report;
    QString reportFile;
    const QSharedPointer<AdcSpiBaseModule> adc = getAdcSpiModule();
    if (!isConnected()) {
        qWarning().noquote() << QStringLiteral("[%1] AdcSerDesCalibration: device not connected").arg(getIdent());
    } else if (!adc) {
        qWarning().noquote() << QStringLiteral("[%1] AdcSerDesCalibration: no ADC module").arg(getIdent());
    } else {
        if (adc->calibrateSerDes(hardMode, &report)) {
            result = calKey;
            if (!resDir.isEmpty()) {
                // The file is named from numbers only, whatever the board reports.
                const QString name = QStringLiteral("serdes-%1-%2.txt")
                                         .arg(index.deviceId, 2, 16, QLatin1Char('0'))
                                         .arg(index.serial, 0, 16);
                // A report that cannot be written only gives a warning. The calibration still
                // counts as successful, and reportFile stays empty. For device id 0x0a and serial
                // 0x1f the name is serdes-0a-1f.txt.
                QFile file(QDir(resDir).filePath(name));
                if (!QDir(resDir).exists() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate)
                    || file.write(report.toUtf8()) < 0)
                    qWarning().noquote() << QStringLiteral("[%1] Cannot write %2").arg(getIdent(), file.fileName());
                else
                    reportFile = file.fileName();
            }
        } else {
            qWarning().noquote() << QStringLiteral("[%1] AdcSerDesCalibration failed").arg(getIdent());
        }
    }
    emit adcSerDesCalibrated(index, result != -1, report, reportFile);
    emit calibrateFinished(index, result);
}
