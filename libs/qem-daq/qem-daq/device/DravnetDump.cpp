#include "DravnetDump.h"

#include <qem-daq/app/FrameworkOptions.h>

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QtEndian>

constexpr char DravnetDump::FileMagic[5];

DravnetDump::DravnetDump(const DeviceIndex &index, QObject *parent) : QObject(parent), m_index(index) {}

DravnetDump::~DravnetDump()
{
    closeFile();
}

QString DravnetDump::currentFilePath() const
{
    return m_file ? m_file->fileName() : QString();
}

QString DravnetDump::makeFileName(const DeviceIndex &index, int seqNum, qint64 msecsSinceEpoch)
{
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
    m_seqNum = seqNum;
    m_failed = false;
    m_seqNumUsed = false;
}

void DravnetDump::startRun()
{
    closeFile();
    if (m_seqNumUsed)
        ++m_seqNum;
    m_seqNumUsed = true;
    m_failed = false;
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
        qWarning().noquote() << QStringLiteral("[%1] Cannot create dump directory %2").arg(m_index.toString(), dir);
        m_failed = true;
        return false;
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QString path = QDir(dir).filePath(makeFileName(m_index, m_seqNum, now));
    for (int n = 1; QFile::exists(path); ++n)
        path = QDir(dir).filePath(makeFileName(m_index, m_seqNum, now).replace(QStringLiteral(".qdd"),
                                                                               QStringLiteral("-%1.qdd").arg(n)));
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        qWarning().noquote() << QStringLiteral("[%1] Cannot open dump file %2: %3")
                                    .arg(m_index.toString(), path, file->errorString());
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
    if (file->write(header) != header.size()) {
        qWarning().noquote() << QStringLiteral("[%1] Cannot write dump file %2").arg(m_index.toString(), path);
        m_failed = true;
        return false;
    }
    m_file = std::move(file);
    m_seqNumUsed = true;
    return true;
}

void DravnetDump::writeRecord(RecordType type, const QByteArray &payload)
{
    if (!ensureFile())
        return;
    char header[8];
    qToLittleEndian<quint32>(type, header);
    qToLittleEndian<quint32>(quint32(payload.size()), header + 4);
    if (m_file->write(header, 8) != 8 || m_file->write(payload) != payload.size()) {
        qWarning().noquote() << QStringLiteral("[%1] Cannot write dump file %2: %3")
                                    .arg(m_index.toString(), m_file->fileName(), m_file->errorString());
        closeFile();
        m_failed = true;
        return;
    }
    m_file->flush();
}

void DravnetDump::closeFile()
{
    if (!m_file)
        return;
    m_file->close();
    m_file.reset();
}
