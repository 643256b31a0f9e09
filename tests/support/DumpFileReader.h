#pragma once
// Reads a data-stream dump file: its header and its records in order.

#include <lib-common/DeviceIndex.h>

#include <QByteArray>
#include <QList>
#include <QString>

struct DumpRecord
{
    quint32 type = 0;
    QByteArray payload;
};

struct DumpFile
{
    bool valid = false; // the whole file read, header and records
    DeviceId kind = 0;
    quint64 serial = 0;
    qint32 seqNum = 0;
    QList<DumpRecord> records;
};

DumpFile readDump(const QString &path);
// The payloads of the records of `type` of every dump file in `dir`, file by file in name order.
QList<QByteArray> dumpPayloads(const QString &dir, quint32 type);
