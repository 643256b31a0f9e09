#pragma once
// The data-stream dump of one board: with --dump-dir it writes one file per run (from a run's start or
// a reset to the next), holding the stream blocks and JSON blocks in arrival order. File names are made from numbers only:
// board kind, serial, sequence number and start time. Without a dump directory it writes nothing.
// A file that cannot be made or written (a full disk) ends the board's dump until the next run;
// the record that failed is cut off, so the file stays readable, and what is lost is counted and
// reported (writeFailed): at once, then at most every few seconds while the loss goes on, and at the
// run's end.

#include <lib-common/DeviceIndex.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QString>

#include <memory>

class DravnetDump : public QObject
{
    Q_OBJECT
public:
    enum RecordType : quint32 {
        StreamBlock = 1,
        JsonBlock = 2,
    };
    static constexpr char FileMagic[5] = "QDD1";

    explicit DravnetDump(const DeviceIndex &index, QObject *parent = nullptr);
    ~DravnetDump() override;

    DeviceIndex getDeviceIndex() const { return m_index; }
    int getSeqNum() const { return m_seqNum; }
    // The file being written; empty when none is open.
    QString currentFilePath() const;
    // "<kind>_<serial>_<seq>_<yyyyMMdd-HHmmss-zzz>.qdd" (hex kind and serial, decimal sequence).
    static QString makeFileName(const DeviceIndex &index, int seqNum, qint64 msecsSinceEpoch);

    // Ends the current file; the next block starts a new one under seqNum.
    void reset(int seqNum);
    // A run begins: the current file ends and the next block starts a new one. A sequence number
    // that reset() gave and no file or run has used yet is this run's; otherwise the run takes the
    // next number.
    void startRun();

    // Bytes of stream and JSON blocks not written in this run (since the last reset).
    qint64 lostBytes() const { return m_lostBytes; }

public slots:
    void addStreamBlock(const QByteArray &block);
    // A JSON block for this board's stream; blocks for another board are ignored.
    void sendJsonBlock(const DeviceIndex &index, const QByteArray &data);

signals:
    // A critical text naming the file, why it failed and the bytes lost so far in this run (also
    // logged).
    void writeFailed(const DeviceIndex &index, const QString &text) const;

private:
    bool ensureFile();
    void writeRecord(RecordType type, const QByteArray &payload);
    // Writes all of data to the open file; false when the file refuses some of it.
    bool writeAll(const QByteArray &data);
    void closeFile();
    // The dump of this run has failed: `payloadBytes` more are lost.
    void fail(const QString &path, const QString &why, qint64 payloadBytes);
    void countLost(qint64 payloadBytes);
    void reportLost(bool final);
    void clearLoss();

    const DeviceIndex m_index;
    int m_seqNum = 0;
    std::unique_ptr<QFile> m_file;
    bool m_failed = false; // the current run's file could not be written: stop trying until reset
    qint64 m_fileBytes = 0; // bytes of the open file known to be written
    QString m_failedPath;
    QString m_failure;
    qint64 m_lostBytes = 0;
    qint64 m_lostBlocks = 0;
    qint64 m_reportedLost = 0;
    QElapsedTimer m_sinceReport;
    bool m_seqNumUsed = false; // a file or a run has been under m_seqNum
};
