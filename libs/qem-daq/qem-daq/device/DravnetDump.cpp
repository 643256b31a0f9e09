/*
 * Writes one board's blocks as length-prefixed records into a file that is opened only when the
 * first block arrives. Both slots end in writeRecord, which has ensureFile create the file with
 * its header and writeAll push the bytes out. A failure sets m_failed, and from then on blocks are
 * just counted until reset or startRun clears the state. Those two close the file and report any
 * outstanding loss before they touch the counters or the sequence number.
 */
#include "DravnetDump.h"

#include <qem-daq/options/FrameworkOptions.h>

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QtEndian>

// Before C++17 a static constexpr array that is used through a pointer, as in ensureFile, needs
// this definition outside the class.
constexpr char DravnetDump::FileMagic[5];

DravnetDump::DravnetDump(const DeviceIndex &index, QObject *parent) : QObject(parent), m_index(index) {}

namespace {

// How often a loss that goes on is reported again.
constexpr qint64 lossReportIntervalMs = 5000;

} // namespace

DravnetDump::~DravnetDump()
{
    closeFile();
    // Only logged: whoever heard the earlier reports may be gone by now.
    if (m_lostBytes > m_reportedLost)
        qCritical().noquote() << QStringLiteral("[%1] Dump file %2 (%3): %4 bytes in %5 blocks of the run not written")
                                     .arg(m_index.toString(), m_failedPath, m_failure)
                                     .arg(m_lostBytes)
                                     .arg(m_lostBlocks);
}

QString DravnetDump::currentFilePath() const
{
    return m_file ? m_file->fileName() : QString();
}

QString DravnetDump::makeFileName(const DeviceIndex &index, int seqNum, qint64 msecsSinceEpoch)
{
    // UTC keeps the names independent of the host's time zone. Example: kind 0xd0, serial 0x1a2b,
    // sequence 7 and time 0 give d0_1a2b_7_19700101-000000-000.qdd.
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, Qt::UTC);
    return QStringLiteral("%1_%2_%3_%4.qdd")
        .arg(index.deviceId, 2, 16, QLatin1Char('0'))
        .arg(index.serial, 0, 16)
        .arg(seqNum)
        .arg(time.toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")));
}

void DravnetDump::reset(int seqNum)
{
    closeFile();
    // Must come before clearLoss, which wipes the path, the reason and the counts that the report
    // quotes.
    if (m_lostBytes > m_reportedLost)
        reportLost(true);
    m_seqNum = seqNum;
    m_failed = false;
    // Leaves the new number free for the next startRun. Example: after reset(5) the first startRun
    // keeps 5 and the second takes 6, even if no block arrived between them.
    m_seqNumUsed = false;
    clearLoss();
}

void DravnetDump::startRun()
{
    closeFile();
    if (m_lostBytes > m_reportedLost)
        reportLost(true);
    if (m_seqNumUsed)
        ++m_seqNum;
    m_seqNumUsed = true;
    m_failed = false;
    clearLoss();
}

void DravnetDump::clearLoss()
{
    m_failedPath.clear();
    m_failure.clear();
    m_lostBytes = 0;
    m_lostBlocks = 0;
    m_reportedLost = 0;
}

void DravnetDump::fail(const QString &path, const QString &why, qint64 payloadBytes)
{
    // The arguments may be references to m_failedPath and m_failure themselves (see writeRecord),
    // so neither member may be cleared before the assignments below.
    closeFile();
    m_failed = true;
    m_failedPath = path;
    m_failure = why;
    ++m_lostBlocks;
    m_lostBytes += payloadBytes;
    reportLost(false);
}

void DravnetDump::countLost(qint64 payloadBytes)
{
    ++m_lostBlocks;
    m_lostBytes += payloadBytes;
    // The clock is checked only when a block arrives; a loss followed by silence is reported at
    // the end of the run. fail has started the clock before blocks get here.
    if (m_sinceReport.isValid() && m_sinceReport.elapsed() >= lossReportIntervalMs)
        reportLost(false);
}

void DravnetDump::reportLost(bool final)
{
    // Remembers how much has been told, so that reset, startRun and the destructor report again
    // only if more was lost since.
    m_reportedLost = m_lostBytes;
    m_sinceReport.start();
    const QString text =
        final ? QStringLiteral("Dump file %1 of board %2 could not be written (%3): %4 bytes in %5 blocks of the run lost")
                    .arg(m_failedPath, m_index.toString(), m_failure)
                    .arg(m_lostBytes)
                    .arg(m_lostBlocks)
              : QStringLiteral("Dump file %1 of board %2 cannot be written (%3): %4 bytes in %5 blocks lost so far; "
                               "the board's dump stops until the next run")
                    .arg(m_failedPath, m_index.toString(), m_failure)
                    .arg(m_lostBytes)
                    .arg(m_lostBlocks);
    qCritical().noquote() << text;
    emit writeFailed(m_index, text);
}

void DravnetDump::addStreamBlock(const QByteArray &block)
{
    writeRecord(StreamBlock, block);
}

void DravnetDump::sendJsonBlock(const DeviceIndex &index, const QByteArray &data)
{
    if (index != m_index)
        return;
    writeRecord(JsonBlock, data);
}

bool DravnetDump::ensureFile()
{
    if (m_file)
        return true;
    const QString dir = FrameworkOptions::instance().dumpDir;
    if (dir.isEmpty() || m_failed)
        return false;
    if (!QDir().mkpath(dir)) {
        // Only the cause is noted here; writeRecord passes it on to fail, which counts the block
        // and reports.
        m_failedPath = dir;
        m_failure = QStringLiteral("the dump directory cannot be created");
        m_failed = true;
        return false;
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QString path = QDir(dir).filePath(makeFileName(m_index, m_seqNum, now));
    // A name already taken gets -1, -2 and so on before the extension. NewOnly below still refuses
    // a file that appears after this check, so an existing dump is not overwritten.
    for (int n = 1; QFile::exists(path); ++n)
        path = QDir(dir).filePath(makeFileName(m_index, m_seqNum, now).replace(QStringLiteral(".qdd"),
                                                                               QStringLiteral("-%1.qdd").arg(n)));
    auto file = std::make_unique<QFile>(path);
    // Unbuffered: a write that the disk refuses fails here, not later in a flush nobody checks.
    if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        m_failedPath = path;
        m_failure = file->errorString();
        m_failed = true;
        return false;
    }
    // Header: magic, kind (1 byte), serial (8), sequence number (4), start time in ms (8), little-endian.
    QByteArray header(FileMagic, 4);
    header.append(char(m_index.deviceId));
    char buffer[8];
    qToLittleEndian<quint64>(m_index.serial, buffer);
    header.append(buffer, 8);
    qToLittleEndian<qint32>(m_seqNum, buffer);
    header.append(buffer, 4);
    qToLittleEndian<qint64>(now, buffer);
    header.append(buffer, 8);
    // writeAll writes to m_file, so the file has to be in place first. On failure it is moved back
    // out, which leaves m_file empty and the error text still readable.
    m_file = std::move(file);
    if (!writeAll(header)) {
        file = std::move(m_file);
        m_failedPath = path;
        m_failure = file->errorString();
        m_failed = true;
        file->close();
        // A file without its whole header is no dump file.
        QFile::remove(path);
        return false;
    }
    // The header takes 4 + 1 + 8 + 4 + 8 = 25 bytes; this is the first length a failed record can
    // be cut back to.
    m_fileBytes = header.size();
    m_seqNumUsed = true;
    return true;
}

void DravnetDump::writeRecord(RecordType type, const QByteArray &payload)
{
    // Without a dump directory a block is not wanted, so it does not count as lost.
    if (FrameworkOptions::instance().dumpDir.isEmpty())
        return;
    if (m_failed) {
        countLost(payload.size());
        return;
    }
    if (!ensureFile()) {
        fail(m_failedPath, m_failure, payload.size());
        return;
    }
    // Record header: type, then payload size, 4 bytes each, little-endian.
    char header[8];
    qToLittleEndian<quint32>(type, header);
    qToLittleEndian<quint32>(quint32(payload.size()), header + 4);
    if (!writeAll(QByteArray::fromRawData(header, 8)) || !writeAll(payload)) {
        // Both texts are copied first because closeFile destroys the QFile they come from.
        const QString path = m_file->fileName();
        const QString why = m_file->errorString();
        closeFile();
        // The part of the record that reached the disk is cut off: the file ends with a whole record.
        QFile::resize(path, m_fileBytes);
        fail(path, why, payload.size());
        return;
    }
    // Advances only after a whole record. Example: a 100-byte block after the file header moves it
    // from 25 to 133.
    m_fileBytes += 8 + payload.size();
}

bool DravnetDump::writeAll(const QByteArray &data)
{
    // A short write (the disk filled up on the way) is followed by one that says why it fails.
    qint64 done = 0;
    while (done < data.size()) {
        const qint64 written = m_file->write(data.constData() + done, data.size() - done);
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

void DravnetDump::closeFile()
{
    if (!m_file)
        return;
    m_file->close();
    m_file.reset();
}
