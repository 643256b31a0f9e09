/*
 * Reads a whole dump into memory and walks it once by byte offset. A failed check returns what was
 * read so far with valid still false, and dumpPayloads takes records from such partial files too.
 */
#include "DumpFileReader.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

DumpFile readDump(const QString &path)
{
    DumpFile dump;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return dump;
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 25 || !bytes.startsWith("QDD1"))
        return dump;
    dump.kind = DeviceId(bytes[4]);
    dump.serial = qFromLittleEndian<quint64>(bytes.constData() + 5);
    dump.seqNum = qFromLittleEndian<qint32>(bytes.constData() + 13);
    // Records start at byte 25. Each is 8 bytes of type and size, then the payload: a size of 4 at
    // 25 puts the next record at 37.
    int pos = 25;
    while (pos + 8 <= bytes.size()) {
        DumpRecord record;
        record.type = qFromLittleEndian<quint32>(bytes.constData() + pos);
        const quint32 size = qFromLittleEndian<quint32>(bytes.constData() + pos + 4);
        if (pos + 8 + int(size) > bytes.size())
            return dump;
        record.payload = bytes.mid(pos + 8, int(size));
        dump.records.append(record);
        pos += 8 + int(size);
    }
    // One to seven leftover bytes end the loop with pos short of the size, so valid stays false.
    dump.valid = pos == bytes.size();
    return dump;
}

QList<QByteArray> dumpPayloads(const QString &dir, quint32 type)
{
    QList<QByteArray> payloads;
    const QStringList names = QDir(dir).entryList({QStringLiteral("*.qdd")}, QDir::Files, QDir::Name);
    for (const QString &name : names)
        for (const DumpRecord &record : readDump(QDir(dir).filePath(name)).records)
            if (record.type == type)
                payloads.append(record.payload);
    return payloads;
}
