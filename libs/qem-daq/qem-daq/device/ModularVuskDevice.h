#pragma once
// The board base of the programs: modules built from the board's self-description, the
// configuration delivered by the dispatcher and written to the board, and the periodic status read.
//
// Connection sequence: connect (cache invalidated) -> createModules -> initModules ->
// on_deviceConnected -> deviceConnected -> write of the held entry (only when configKey != -1) ->
// readStatus every statusPollInterval ms. A lost board: on_deviceDisconnected, one statusUpdated
// with connected false, deviceDisconnected; it reconnects when the board is back.

#include <qem-daq/device/modules/AbstractDeviceModule.h>
#include <qem-daq/device/modules/AdcLemoMuxBuildParams.h>
#include <qem-daq/device/modules/DeserializersControlModule.h>
#include <qem-daq/device/modules/FirFilterModule.h>
#include <qem-daq/device/modules/Gix16SfpTriggerModule.h>
#include <qem-daq/device/modules/GixDecDesModule.h>
#include <qem-daq/device/modules/Gix40LvdsLuminosityModule.h>
#include <qem-daq/device/modules/Gix40LvdsTofTriggerModule.h>
#include "QtVuskDevice.h"
#include <qem-daq/device/modules/TrigCtrlStatModule.h>
#include <qem-daq/device/modules/WaveRecModule.h>
#include "VuskBusInterface.h"

#include <lib-common/ConfigKey.h>

#include <lib-common/ModularDeviceConfig.h>
#include <lib-common/ModularDeviceStatus.h>

#include <QMap>
#include <QSet>
#include <QSharedPointer>
#include <QTimer>
#include <QVariant>

#include <functional>
#include <optional>
#include <utility>

class AdcSpiBaseModule;

class ModularVuskDevice : public QtVuskDevice
{
    Q_OBJECT
public:
    ModularVuskDevice(const DeviceIndex &index, ModularDeviceStatus &status, QObject *parent = nullptr);
    ~ModularVuskDevice() override;

    // ---- modules ----
    // Registers a module under key (the next free key when key is negative; an existing module under
    // the same key is replaced); returns its key.
    int insertModuleImpl(QSharedPointer<AbstractDeviceModule> module, int key = -1);
    QMap<int, QSharedPointer<AbstractDeviceModule>> getAllModules() const { return m_modules; }

    template<class T>
    QMap<int, QSharedPointer<T>> getModules() const
    {
        QMap<int, QSharedPointer<T>> result;
        for (auto it = m_modules.cbegin(); it != m_modules.cend(); ++it)
            if (QSharedPointer<T> module = it.value().template dynamicCast<T>())
                result.insert(it.key(), module);
        return result;
    }

    // The module of type T with the smallest key; null when the board has none.
    template<class T>
    QSharedPointer<T> getFirstModule() const
    {
        const QMap<int, QSharedPointer<T>> modules = getModules<T>();
        return modules.isEmpty() ? QSharedPointer<T>() : modules.first();
    }

    // ---- configuration ----
    // Resets the cache to a fresh default configuration and forgets its key: the next write sends
    // every block.
    void dropConfigCache()
    {
        configCache = ModularDeviceConfig();
        configCacheKey.reset();
        configCacheValid = false;
    }
    // Asks for a write of the held entry from the event loop; calls before it runs make one write.
    void syncConfigDeferred();

    // Builds config afresh from the raw entry before every write (the default changes nothing).
    virtual void enforceConfigConstraints(ModularDeviceConfig *config);
    // Writes config; the base writes each framework block that differs from the cache (every block
    // when the cache is invalid). A missing module is skipped, not a failure.
    virtual bool writeConfig();
    // Reads the framework's status blocks into the status record.
    virtual bool readStatus();
    virtual bool writeSoftRun(bool on);
    virtual QSharedPointer<AdcSpiBaseModule> getAdcSpiModule() const;
    // Presets the board's event counter to startEvNum (when it holds a number).
    virtual void preRunActions(const QVariant &startEvNum);
    // Reads the board's event number into the status record's event-number block.
    virtual void evNumRequest(int request);

    // Temperatures by sensor name, read now; empty when the board cannot be read.
    QMap<QString, double> readTemp();

    void setStatusPollInterval(int ms);
    int statusPollInterval() const { return m_statusTimer.interval(); }

    // The configuration being written (built from the raw entry at every sync), the cache of the
    // last complete write and its key, and the key of the entry the board holds (-1: none).
    ModularDeviceConfig config;
    ModularDeviceConfig configCache;
    std::optional<ConfigKey> configCacheKey;
    bool configCacheValid = false; // always configCacheKey.has_value()
    ConfigKey configKey = -1;
    ModularDeviceConfig configRaw; // the entry as the dispatcher delivered it

public slots:
    void setDeviceConfig(const DeviceIndex &index, const ConfigKey &key, const ModularDeviceConfig &entry);
    virtual void on_deviceConnected();
    virtual void on_deviceDisconnected();
    // Ends with calibrateFinished(index, calKey), or with key -1 when the calibration failed.
    virtual void startAdcSrdDesCalibration(const ConfigKey &calKey, bool hardMode, const QString &resDir);

signals:
    void calibrateFinished(const DeviceIndex &index, const ConfigKey &key) const;
    // What a deserializer calibration left: its result, the delays it set (one line per lane) and
    // the report file it wrote (empty: none); before calibrateFinished.
    void adcSerDesCalibrated(const DeviceIndex &index, bool ok, const QString &report, const QString &reportFile) const;
    void trigCtrlBpUpdated(const DeviceIndex &index, const TrigCtrlBuildParams &params) const;
    void firFilterBpUpdated(const DeviceIndex &index, const FirFilterBuildParams &params) const;
    void deserializersControlBpUpdated(const DeviceIndex &index, const DeserializersControlBuildParams &params) const;
    void adcBuildParamsUpdated(const DeviceIndex &index, const AdcBuildParams &params) const;
    // The LEMO multiplexer's output choices (a board family's module reports them).
    void adcLemoMuxBpUpdated(const DeviceIndex &index, const AdcLemoMuxBuildParams &params) const;
    // The SFP trigger block's build parameters (at every connection) and the link decoder's status
    // (after every status read that holds one).
    void gix16SfpTrigBpUpdated(const DeviceIndex &index, const Gix16SfpTriggerBuildParams &params) const;
    void gixDecDesStatusUpdated(const DeviceIndex &index, const GixDecDesStatus &status) const;
    void gixDecDesBpUpdated(const DeviceIndex &index, const GixDecDesBuildParams &params) const;
    // Trigger logic units: build parameters after initModules, status after every status read that
    // holds the block.
    void gix40LvdsLuminosityBpUpdated(const DeviceIndex &index, const Gix40LvdsLuminosityBuildParams &params) const;
    void gix40LvdsTofTriggerBpUpdated(const DeviceIndex &index, const Gix40LvdsTofTriggerBuildParams &params) const;
    void gix40LvdsLuminosityStatusUpdated(const DeviceIndex &index, const Gix40LvdsLuminosityStatus &status) const;
    void gix40LvdsTofTriggerStatusUpdated(const DeviceIndex &index, const Gix40LvdsTofTriggerStatus &status) const;

protected:
    // Creates the framework's modules for the blocks the self-description lists.
    virtual void createModules();
    // Initialises every module, then reports the build parameters that the framework's modules read.
    virtual void initModules();
    // The base write with the soft run switched off before it unless config.run is set, and on
    // after it when it is; alsoWrite, when given, runs between the base write and the soft run.
    // True only when every step succeeded (each step runs regardless).
    bool writeConfigAroundSoftRun(const std::function<bool()> &alsoWrite = {});

    // One module of type T on the board's first block of T's ids, or on an interface without record
    // when the board lists none (the module then exists, and its operations fail untouched).
    template<class T>
    QSharedPointer<T> createSingleModule()
    {
        const QVector<SdbDevice> devices = getSdb().filterDevices(T::getSupportedSdbIds());
        QSharedPointer<T> module(new T(devices.isEmpty() ? VuskBusInterface(this) : VuskBusInterface(this, devices.first())));
        insertModuleImpl(module);
        return module;
    }

    ModularDeviceStatus &modularStatus;

private:
    void connectionEstablished() override;
    void connectionLost() override;
    void busJobFinished() override;
    void completeConnection();
    void performConfigSync();
    void pollStatus();

    QMap<int, QSharedPointer<AbstractDeviceModule>> m_modules;
    QSet<int> m_connectionModuleKeys; // created during createModules: replaced at the next connection
    bool m_creatingModules = false;
    bool m_syncPending = false;
    bool m_statusSignalled = false;
    bool m_connectionAfterBusJob = false;
    bool m_syncAfterBusJob = false;
    QTimer m_statusTimer;
};
