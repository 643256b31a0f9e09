#pragma once
// The link from a board object to its board: register batches, 32-bit memory block reads, the
// self-description and the board's data stream. The one we ship reaches a simulated board in-process.

#include "RegOp.h"

#include <lib-common/StatusBlocks.h>

#include <QByteArray>
#include <QObject>
#include <QVector>

class BusTransport : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~BusTransport() override = default;

    virtual bool isOpen() const = 0;
    // Runs the batch in order; a failed batch leaves the board as it was.
    virtual bool regOpExec(tarnu::RegOpVector &ops) = 0;
    // Reads count 32-bit words from word address address into words (resized to count).
    virtual bool memReadBlk(quint32 address, quint32 count, QVector<quint32> *words) = 0;
    virtual bool readSdb(SdbData *sdb) = 0;
    virtual void close() = 0;

signals:
    // The board went away; the transport stays closed from then on.
    void linkLost();
    // One block of the board's data stream.
    void dataBlockReceived(const QByteArray &block);
};
