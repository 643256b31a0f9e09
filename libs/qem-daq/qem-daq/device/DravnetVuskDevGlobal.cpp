/*
 * Ties a board object to its stream dump, its running statistics and the decoded-data signal. Each
 * block goes to the dump first, is then decoded for the counters, and is passed on only when both
 * decoder flags are set. m_stats also holds the current sequence number, which a dump created
 * later takes over.
 */
#include "DravnetVuskDevGlobal.h"

#include "DravnetDump.h"
#include "ModularVuskDevice.h"
#include "StreamFormat.h"

DravnetVuskDevGlobal::DravnetVuskDevGlobal(ModularVuskDevice *device, ModularDeviceStatus &status, QObject *parent)
    : QObject(parent), dravnetStatus(status), m_device(device), m_index(device ? device->getDeviceIndex() : DeviceIndex())
{
    // The status record belongs to the subclass and is not built yet: it is only stored here.
    if (device)
        connect(device, &QtVuskDevice::dataBlockReceived, this, &DravnetVuskDevGlobal::onDataBlock);
    // Queued, so that it runs from the event loop after the subclass constructor has finished;
    // postAddDravnetDump then meets a complete object.
    QMetaObject::invokeMethod(this, &DravnetVuskDevGlobal::addDravnetDump, Qt::QueuedConnection);
}

DravnetVuskDevGlobal::~DravnetVuskDevGlobal()
{
    if (ModularVuskDevice *device = m_device.data()) {
        // The subclass part of this object is gone: nothing of the board may reach it any more.
        disconnect(device, nullptr, this, nullptr);
        device->disconnectDevice();
        // Leaves the deletion to the event loop of the thread the board object lives in.
        device->deleteLater();
    }
}

ModularVuskDevice *DravnetVuskDevGlobal::getDevice() const
{
    return m_device.data();
}

DravnetDump *DravnetVuskDevGlobal::getDravnetDump() const
{
    return m_dump.data();
}

void DravnetVuskDevGlobal::setCreateDataDecoder(bool create)
{
    m_decoderCreated = create;
}

void DravnetVuskDevGlobal::setDataDecodeEnabled(bool enabled)
{
    m_decodeEnabled = enabled;
}

void DravnetVuskDevGlobal::updateDravnetInterfaces()
{
    addDravnetDump();
}

void DravnetVuskDevGlobal::addDravnetDump()
{
    // Several paths ask for the dump (constructor, updateDravnetInterfaces, run start); just the
    // first one creates it.
    if (m_dump)
        return;
    m_dump = new DravnetDump(m_index, this);
    connect(m_dump, &DravnetDump::writeFailed, this, &DravnetVuskDevGlobal::dumpWriteFailed);
    // Hands over a number that resetDravnet may have set before the dump existed.
    m_dump->reset(m_stats.seqNum);
    postAddDravnetDump(m_dump);
}

void DravnetVuskDevGlobal::postAddDravnetDump(DravnetDump *) {}

void DravnetVuskDevGlobal::resetDravnet(int seqNum)
{
    m_stats = DevStat();
    m_stats.seqNum = seqNum;
    if (m_dump)
        m_dump->reset(seqNum);
    emit statsUpdated(m_index, m_stats);
}

void DravnetVuskDevGlobal::onRunStateChanged(FsmState newState, FsmState)
{
    if (newState != FsmState::Starting)
        return;
    // The queued creation may not have run yet, and startRun needs a dump.
    addDravnetDump();
    m_dump->startRun();
}

void DravnetVuskDevGlobal::onDataBlock(const QByteArray &block)
{
    ++m_stats.blocks;
    m_stats.bytes += quint64(block.size());
    // The raw block is dumped before decoding, so blocks with bad frames are kept too.
    if (m_dump)
        m_dump->addStreamBlock(block);

    int badFrames = 0;
    // Decoding happens even with the decoder flags off, because the statistics depend on it.
    const DecodedData decoded = decodeStreamBlock(m_index, block, &badFrames);
    m_stats.badFrames += quint64(badFrames);
    for (const CompleteEvent &event : decoded.events)
        m_stats.events += quint64(event.events.size());
    if (!decoded.events.isEmpty())
        m_stats.lastEvNum = decoded.events.lastKey();
    emit statsUpdated(m_index, m_stats);

    if (m_decoderCreated && m_decodeEnabled && !decoded.events.isEmpty())
        emit deviceDataUpdated(decoded);
}

DecodedData decodeStreamBlock(const DeviceIndex &index, const QByteArray &block, int *badFrames)
{
    const StreamDecodeResult result = StreamFormat::decodeBlock(block);
    if (badFrames)
        *badFrames = result.badFrames;
    DecodedData data;
    for (const StreamFrame &frame : result.frames) {
        OvikEvent event;
        event.deviceId = frame.deviceId;
        event.serial = frame.serialLow;
        event.evNum = frame.evNum;
        event.timestamp = frame.timestamp;
        event.words = StreamFormat::encodeFrame(frame);
        for (const StreamChannelHit &hit : frame.hits) {
            AdcChHit adcHit;
            adcHit.ch = hit.ch;
            for (qint16 sample : hit.samples)
                adcHit.samples.append(sample);
            // Repeated hits on a channel stay separate entries, in frame order.
            event.chHits[hit.ch].adcHits.append(adcHit);
        }
        // All frames go under the same board index, so a second frame with the same event number
        // in one block replaces the first and they count as one event.
        data.events[frame.evNum].events.insert(index, event);
    }
    return data;
}
