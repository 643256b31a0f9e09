#pragma once
// The data-stream format of our boards: a block is a run of event frames of little-endian 32-bit
// words. A frame: header 0xA5 | kind << 16 | words that follow; serial (low 32 bits); event number;
// timestamp (8 ns ticks); then per channel a hit header 0xC0 | ch << 16 | sample count, followed by
// the samples, two signed 16-bit values per word, the first in the low half.

#include <lib-common/DeviceIndex.h>

#include <QByteArray>
#include <QVector>

struct StreamChannelHit
{
    quint8 ch = 0;
    QVector<qint16> samples;
};

struct StreamFrame
{
    DeviceId deviceId = 0;
    quint32 serialLow = 0;
    quint32 evNum = 0;
    quint32 timestamp = 0;
    QVector<StreamChannelHit> hits;
};

struct StreamDecodeResult
{
    QVector<StreamFrame> frames;
    int badFrames = 0; // damaged or truncated frames skipped
};

namespace StreamFormat {

constexpr quint32 FRAME_MARK = 0xA5000000u;
constexpr quint32 HIT_MARK = 0xC0000000u;
constexpr quint32 MARK_MASK = 0xFF000000u;

// Empty when the frame does not fit (more than 0xFFFF words after the header).
QVector<quint32> encodeFrame(const StreamFrame &frame);
QByteArray toBytes(const QVector<quint32> &words);
// Decodes every frame of a block; a damaged frame is counted and skipped up to the next frame header.
StreamDecodeResult decodeBlock(const QByteArray &block);

} // namespace StreamFormat
