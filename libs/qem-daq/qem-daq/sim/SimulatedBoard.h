#pragma once
// A board in the process: a 16-bit register file, a 32-bit memory, a self-description, a journal of
// every operation that reached it, fault injection, online/offline, and an event stream while its
// soft run is on. Families add their register blocks through hooks (or a subclass) and a factory.

#include <qem-daq/device/QemSdbIds.h>
#include <qem-daq/device/modules/WaveRecModule.h>
#include <qem-daq/device/RegOp.h>
#include <qem-daq/device/SystemRegisters.h>

#include <lib-common/DeviceIndex.h>
#include <lib-common/StatusBlocks.h>

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QRandomGenerator>
#include <QRecursiveMutex>
#include <QSet>
#include <QTimer>
#include <QVector>

#include <functional>

class SimulatedBoard : public QObject
{
    Q_OBJECT
public:
    enum class OpKind { Read, Write, MemRead, SdbRead };

    struct JournalOp
    {
        tarnu::OpMode mode = tarnu::OpMode::Nop;
        quint16 addr = 0;
        quint16 data = 0; // written, or read back
    };
    // One call that reached the board: a register batch, a memory block read or a self-description read.
    struct JournalEntry
    {
        OpKind kind = OpKind::Read; // Read or Write for a batch: Write when it holds any write
        QVector<JournalOp> ops;
        quint32 memAddress = 0;
        quint32 memCount = 0;
        bool ok = false;
    };

    explicit SimulatedBoard(const DeviceIndex &index, QObject *parent = nullptr);
    ~SimulatedBoard() override;

    DeviceIndex index() const { return m_index; }
    QHostAddress hostAddress() const { return QHostAddress(QHostAddress::LocalHost); }
    int port() const { return 0; }
    QString systemName() const;
    QString firmwareVersion() const;

    bool isOnline() const;
    void setOnline(bool online);

    // Register file (word addresses); unset registers read 0.
    quint16 reg(quint16 addr) const;
    void setReg(quint16 addr, quint16 value);
    // count consecutive registers from first, read or written under one lock.
    QVector<quint16> regs(quint16 first, int count) const;
    void setRegs(quint16 first, const QVector<quint16> &values);
    // A read hook gives the value of a read; a write hook sees every write (after it is stored).
    void setReadHook(quint16 addr, std::function<quint16()> hook);
    void setWriteHook(quint16 addr, std::function<void(quint16)> hook);

    // 32-bit memory (word addresses); unset words read 0.
    quint32 mem(quint32 addr) const;
    void setMem(quint32 addr, quint32 value);
    void setMemBlock(quint32 addr, const QVector<quint32> &words);
    // Adds counts[i] to the word at addr + i (a histogram memory that counts up).
    void addMemBlock(quint32 addr, const QVector<quint32> &counts);

    // Self-description.
    SdbData sdb() const;
    void addSdbDevice(QEM_SDB_ID id, quint64 byteFirst, quint64 byteLast, const QString &name);

    // The framework's register blocks, at a byte address; each returns its word base.
    quint16 addTrigCtrlStatBlock(quint64 byteAddr, quint16 nCh = 16, quint16 queueDepth = 16);
    quint16 addWaveBlcBlock(quint64 byteAddr, quint16 nCh);
    quint16 addAd5328Block(quint64 byteAddr, quint16 nChips);
    // SPI control of nChips octal ADCs: every lane locks within a window of delays of its own,
    // and the test pattern the ADCs are sent is kept (adcTestPattern).
    quint16 addAdcSpiBlock(quint64 byteAddr, quint16 nChips);
    // The ADC readout's build parameters in the waveform recorder block at byteAddr.
    void writeAdcBuildParams(quint64 byteAddr, const AdcBuildParams &params);
    // The test pattern last sent to the ADCs, and whether it is switched on.
    quint16 adcTestPattern() const;
    bool adcTestPatternEnabled() const;
    void setBaselineMean(int ch, double mean);
    void setBaselineNoise(double sigma);
    void setTrigQueue(quint16 value);
    void setTemperatures(double fpga, double board);

    // Soft run and the event stream: while on (and online) the board emits dataBlock every
    // streamInterval ms, with eventsPerBlock events numbered on from the event counter.
    bool softRun() const;
    void setSoftRun(bool on);
    void setStreamInterval(int ms);
    void setEventsPerBlock(int count);
    // Channels and samples per channel of every event frame (default 4 and 16).
    void setStreamShape(int channels, int samples);
    quint32 eventCounter() const;
    void setEventCounter(quint32 evNum);

    // Journal of every call that reached the board (bounded: the oldest entries go first).
    QList<JournalEntry> journal() const;
    void clearJournal();
    void setJournalLimit(int entries);
    // Writes in the journal to addr, in order.
    QVector<quint16> writesTo(quint16 addr) const;

    // Fault injection: a failed call changes nothing on the board and is journaled with ok false.
    void failAddress(quint16 addr, bool fail = true);
    void failOpKind(OpKind kind, bool fail = true);
    void failNextOps(int calls);
    void clearFaults();

    // The transport's side.
    bool execute(tarnu::RegOpVector &ops);
    bool memRead(quint32 address, quint32 count, QVector<quint32> *words);
    bool readSdb(SdbData *sdb);

signals:
    void onlineChanged(const DeviceIndex &index, bool online);
    void softRunChanged(bool on);
    void dataBlock(const QByteArray &block);

protected:
    // One event frame of the stream (format in docs/simulation.md); families may override it.
    virtual QVector<quint32> makeEventFrame(quint32 evNum);
    quint32 timestampTicks() const;

private:
    bool faulted(OpKind kind, const tarnu::RegOpVector *ops);
    void record(JournalEntry entry);
    void emitStreamBlock();
    quint16 nextBaselineSample();
    // The words of the memory page that holds addr, made (all 0) when missing; nullptr with create false.
    quint32 *memWord(quint32 addr, bool create);
    const quint32 *memWord(quint32 addr) const;

    const DeviceIndex m_index;
    mutable QRecursiveMutex m_mutex;
    bool m_online = true;
    QHash<quint16, quint16> m_regs;
    QHash<quint16, std::function<quint16()>> m_readHooks;
    QHash<quint16, std::function<void(quint16)>> m_writeHooks;
    // Memory in pages of MemPageWords, made on first write: block reads and writes copy runs of words.
    static constexpr int MemPageBits = 12;
    static constexpr quint32 MemPageWords = 1u << MemPageBits;
    QHash<quint32, QVector<quint32>> m_memPages;
    SdbData m_sdb;

    QList<JournalEntry> m_journal;
    int m_journalLimit = 20000; // a program runs for days: keep the recent past only
    QSet<quint16> m_faultAddresses;
    QSet<OpKind> m_faultKinds;
    int m_failNext = 0;

    bool m_softRun = false;
    QTimer m_streamTimer;
    int m_eventsPerBlock = 10;
    quint32 m_eventCounter = 0;
    qint64 m_startMs = 0;

    quint16 m_trigCtrlBase = 0;
    bool m_hasTrigCtrl = false;
    quint16 m_waveBlcChannels = 0;
    QHash<int, double> m_baselineMeans;
    double m_baselineNoise = 1.5;
    quint16 m_sampleChannel = 0;
    QRandomGenerator m_random;
    int m_streamChannels = 4;
    int m_streamSamples = 16;
    quint16 m_adcTestPattern = 0;
    bool m_adcTestPatternEnabled = false;
};

inline uint qHash(SimulatedBoard::OpKind kind, uint seed = 0)
{
    return ::qHash(int(kind), seed);
}
