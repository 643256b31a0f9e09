#pragma once
// Decoded data-stream records: one event block per board (OvikEvent for the digitizers' frames,
// KibEvent, PwezkEvent), the events of one event number gathered over boards (CompleteEvent), the
// stream statistics of a board (DevStat), and a decoded stream block (DecodedData).

#include <lib-common/DeviceIndex.h>

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QVariant>
#include <QVector>

// Events are values: each kind is final, so none is ever deleted through this base.
struct BaseEvent
{
    virtual void clear();

    DeviceId deviceId = 0;
    quint64 serial = 0; // as the stream carries it (its low 32 bits)
    quint32 evNum = 0;
    quint32 timestamp = 0; // 8 ns ticks
    quint32 auxValue = 0;
    quint8 flags = 0;
};

struct AdcChHit
{
    quint8 ch = 0; // channel of the board, from 0
    QList<double> samples;
};

struct OvikChHits
{
    QVector<AdcChHit> adcHits;
};

struct OvikEvent final : BaseEvent
{
    void clear() override;

    QMap<int, OvikChHits> chHits;
    QMap<int, double> chValues;
    QVariant auxVariant1;
    QVariant auxVariant2;
    QVector<quint32> words; // the frame as received
    quint64 auxWord = 0;
};

struct KibEvent final : BaseEvent
{
    void clear() override;

    quint64 auxWord = 0;
    QVector<quint32> words;
};

// No decoder fills it yet; kept for the callers that expect it beside KibEvent.
struct PwezkEvent final : BaseEvent
{
};

// Stream statistics of one board since its last reset.
struct DevStat
{
    int seqNum = 0;
    quint64 blocks = 0;
    quint64 bytes = 0;
    quint64 events = 0;
    quint64 badFrames = 0;
    quint32 lastEvNum = 0;
};

struct CompleteEvent
{
    quint32 auxValue = 0;
    QMap<DeviceIndex, OvikEvent> events;
    // No combiner fills these two yet; kept for the callers that expect them.
    QMap<DeviceIndex, KibEvent> kibEvents;
    QMap<DeviceIndex, PwezkEvent> pwezkEvents;
    QMap<DeviceIndex, DevStat> devStats;

    void clear();
};

struct DecodedData
{
    QMap<quint32, CompleteEvent> events; // by event number
};

Q_DECLARE_METATYPE(OvikEvent)
Q_DECLARE_METATYPE(KibEvent)
Q_DECLARE_METATYPE(DevStat)
Q_DECLARE_METATYPE(CompleteEvent)
Q_DECLARE_METATYPE(DecodedData)
