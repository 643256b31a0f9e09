#pragma once
// Combines one decoded event block of every enabled board into one event for the monitor, at most
// one per minEmitIntervalMs counted from the first block, and warns when a combined event stays
// incomplete for eventTimeoutMs. May run in a thread of its own: reached through queued signals only.

#include <qem-daq/device/DecodedData.h>

#include <lib-common/DeviceIndex.h>

#include <QObject>
#include <QSet>

#include <functional>
#include <optional>

class QTimer;

class MonitorEventCombiner : public QObject
{
    Q_OBJECT

public:
    static constexpr int eventTimeoutMs = 500;
    // A complete event is handed out only when its first block came more than this many
    // milliseconds after the first block of the last one handed out.
    static constexpr int minEmitIntervalMs = 299;

    // Milliseconds on a monotonic clock.
    using Clock = std::function<qint64()>;

    explicit MonitorEventCombiner(QObject *parent = nullptr);
    ~MonitorEventCombiner() override;

    bool isDecodeEnabled() const { return decodeEnabled; }
    const QSet<DeviceIndex> &getDevices() const { return devices; }
    const CompleteEvent &pendingEvent() const { return pending; }
    const CompleteEvent &lastOutput() const { return output; }
    QTimer *eventTimeoutTimer() const { return timeoutTimer; }
    // Replaces the monotonic clock (tests); call before the first block.
    void setClock(Clock clock);

public slots:
    void setDevices(const DeviceIndexEnabledMap &deviceList);
    void onDravnetDeviceDataUpdated(const DecodedData &data);
    void setMonitorDecodeEnabled(bool en);
    void onDeviceDataAcquired(const DeviceIndex &index, const OvikEvent &ovikEvent);
    void eventTimeout();

signals:
    void monitorEventChanged(const CompleteEvent &event);

private:
    bool decodeEnabled = true;
    QSet<DeviceIndex> devices;
    CompleteEvent pending;
    CompleteEvent output;
    QTimer *timeoutTimer = nullptr;
    // Start times (clock milliseconds) of the last event handed out and of the first block of the
    // event being collected; empty while there is none.
    std::optional<qint64> lastEmitTime;
    std::optional<qint64> firstBlockTime;
    Clock clock;
};
