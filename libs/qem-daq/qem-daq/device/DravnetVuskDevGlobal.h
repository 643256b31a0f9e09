#pragma once
// A board's data-stream companion. It owns the board object (its destructor disconnects the board
// and deletes it later), receives the board's stream, keeps the stream statistics, decodes blocks
// when asked, and feeds the board's one DravnetDump, which it adds by a queued call after
// construction so that a subclass's postAddDravnetDump is the one called.

#include "DecodedData.h"

#include <lib-common/ModularDeviceStatus.h>
#include <qem-daq/fsm/FsmState.h>

#include <QObject>
#include <QPointer>

class DravnetDump;
class ModularVuskDevice;

class DravnetVuskDevGlobal : public QObject
{
    Q_OBJECT
public:
    DravnetVuskDevGlobal(ModularVuskDevice *device, ModularDeviceStatus &status, QObject *parent = nullptr);
    ~DravnetVuskDevGlobal() override;

    ModularVuskDevice *getDevice() const;
    DeviceIndex getDeviceIndex() const { return m_index; }
    const DevStat &getStats() const { return m_stats; }
    // The one dump once the queued add has run; null before.
    DravnetDump *getDravnetDump() const;

    // Makes the decoder that turns stream blocks into deviceDataUpdated; off by default.
    void setCreateDataDecoder(bool create);
    bool isDataDecoderCreated() const { return m_decoderCreated; }
    bool isDataDecodeEnabled() const { return m_decodeEnabled; }

    // Makes sure the board has its dump (adds it now when the queued add has not run yet).
    void updateDravnetInterfaces();

public slots:
    // Resets the stream statistics and the dump; the dump's next file takes seqNum.
    virtual void resetDravnet(int seqNum);
    // Decoded blocks are emitted only while this is on (default on) and the decoder exists.
    void setDataDecodeEnabled(bool enabled);
    // The run state machine's state (the framework's router connects it): every run, entering
    // Starting, begins a dump file of its own.
    void onRunStateChanged(FsmState newState, FsmState oldState);

signals:
    void deviceDataUpdated(const DecodedData &data) const;
    void statsUpdated(const DeviceIndex &index, const DevStat &stats) const;
    // The board's dump file could not be written: a critical text naming the file and the bytes
    // lost (DravnetDump::writeFailed).
    void dumpWriteFailed(const DeviceIndex &index, const QString &text) const;

protected:
    // Called once the dump is added; the default does nothing.
    virtual void postAddDravnetDump(DravnetDump *dump);

    ModularDeviceStatus &dravnetStatus;

private:
    void addDravnetDump();
    void onDataBlock(const QByteArray &block);

    QPointer<ModularVuskDevice> m_device;
    const DeviceIndex m_index;
    DevStat m_stats;
    QPointer<DravnetDump> m_dump;
    bool m_decoderCreated = false;
    bool m_decodeEnabled = true;
};

// The frames of one stream block as decoded records, one CompleteEvent per event number; damaged
// frames are counted in *badFrames.
DecodedData decodeStreamBlock(const DeviceIndex &index, const QByteArray &block, int *badFrames);
