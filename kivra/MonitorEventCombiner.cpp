/*
 * Collects blocks by board in pending until there is one for each board in devices, then hands the
 * event out or drops it and starts afresh. Data enters through onDravnetDeviceDataUpdated(), which
 * feeds onDeviceDataAcquired() block by block; a timer started by the first block leads to a
 * warning when the others fail to come. setDevices() must have named a board before its blocks
 * count.
 */
#include "MonitorEventCombiner.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QTimer>

#include <memory>

MonitorEventCombiner::MonitorEventCombiner(QObject *parent) : QObject(parent), timeoutTimer(new QTimer(this))
{
    // A precise timer: a coarse one may fire early, and the handler would find the event not late.
    timeoutTimer->setTimerType(Qt::PreciseTimer);
    timeoutTimer->setSingleShot(true);
    timeoutTimer->setInterval(eventTimeoutMs);
    connect(timeoutTimer, &QTimer::timeout, this, &MonitorEventCombiner::eventTimeout);

    auto monotonic = std::make_shared<QElapsedTimer>();
    monotonic->start();
    clock = [monotonic] { return monotonic->elapsed(); };

    qRegisterMetaType<DecodedData>("DecodedData");
    qRegisterMetaType<CompleteEvent>("CompleteEvent");
    qRegisterMetaType<OvikEvent>("OvikEvent");
}

MonitorEventCombiner::~MonitorEventCombiner() = default;

void MonitorEventCombiner::setClock(Clock newClock)
{
    // An empty function is refused, as calling it would throw.
    if (newClock)
        clock = std::move(newClock);
}

void MonitorEventCombiner::setMonitorDecodeEnabled(bool en)
{
    // Stops only the signal: blocks are still combined and the last output is still updated.
    decodeEnabled = en;
}

void MonitorEventCombiner::onDravnetDeviceDataUpdated(const DecodedData &data)
{
    for (const CompleteEvent &event : data.events)
        for (auto it = event.events.cbegin(); it != event.events.cend(); ++it)
            onDeviceDataAcquired(it.key(), it.value());
}

void MonitorEventCombiner::onDeviceDataAcquired(const DeviceIndex &index, const OvikEvent &ovikEvent)
{
    if (!devices.contains(index)) {
        qWarning() << "Got device data from unknown device:" << index.toString();
        return;
    }
    if (devices.size() < pending.events.size()) {
        qWarning() << "Event demultiplexer: Too much different id numbers, event buffer reset";
        pending.clear();
    }
    if (pending.events.isEmpty()) {
        timeoutTimer->start();
        firstBlockTime = clock();
    }
    // A second block from the same board replaces the first, so the size counts boards and not
    // blocks.
    pending.events.insert(index, ovikEvent);
    if (pending.events.size() != devices.size())
        return;

    timeoutTimer->stop();
    // If the last event handed out began at 1000, one that began at 1299 is dropped and one that
    // began at 1300 goes out.
    if (firstBlockTime && (!lastEmitTime || *firstBlockTime - *lastEmitTime > minEmitIntervalMs)) {
        lastEmitTime = firstBlockTime;
        output = pending;
        if (decodeEnabled)
            emit monitorEventChanged(output);
    }
    pending.clear();
    firstBlockTime.reset();
}

void MonitorEventCombiner::eventTimeout()
{
    if (!firstBlockTime || clock() - *firstBlockTime < eventTimeoutMs)
        return;
    // arg() fills the lowest-numbered marker first, so %3 takes the block count and %4 the device
    // count. The event stays pending and late blocks can still complete it.
    qWarning().noquote() << QStringLiteral("EventData timed out, number of event blocks mismatch: %3 blocks, %4 devices")
                                .arg(pending.events.size())
                                .arg(devices.size());
}

void MonitorEventCombiner::setDevices(const DeviceIndexEnabledMap &deviceList)
{
    const QSet<DeviceIndex> enabled = deviceList.getEnabled();
    if (enabled == devices)
        return;
    const QSet<DeviceIndex> left = devices - enabled;
    devices = enabled;
    // A block from a board that left would otherwise count towards completeness.
    for (const DeviceIndex &index : left)
        pending.events.remove(index);
}
