/*
 * Converts event frames to little-endian stream words and back. encodeFrame builds one frame's
 * words and toBytes serialises them; decodeBlock reverses this, handing the words after each frame
 * header to parseFrame. No state is kept between calls, so a frame cut off at a block's end counts
 * as bad and is not completed from the next block.
 */
#include "StreamFormat.h"

#include <QtEndian>

namespace StreamFormat {

QVector<quint32> encodeFrame(const StreamFrame &frame)
{
    QVector<quint32> words;
    // Word 0 holds the header's place until the number of following words is known.
    words << 0 << frame.serialLow << frame.evNum << frame.timestamp;
    for (const StreamChannelHit &hit : frame.hits) {
        // The hit header has 16 bits for the count; a larger one would spill into the channel
        // bits.
        if (hit.samples.size() > 0xFFFF)
            return {};
        words << (HIT_MARK | (quint32(hit.ch) << 16) | quint32(hit.samples.size()));
        for (int i = 0; i < hit.samples.size(); i += 2) {
            // Going through quint16 stops sign extension: -1 becomes 0x0000FFFF, leaving the high
            // half free for the second sample.
            const quint32 first = quint16(hit.samples[i]);
            const quint32 second = i + 1 < hit.samples.size() ? quint16(hit.samples[i + 1]) : 0;
            words << (first | (second << 16));
        }
    }
    const int following = words.size() - 1;
    if (following > 0xFFFF)
        return {};
    // Device 2 with one hit of 3 samples: 3 fixed words + 1 hit header + 2 sample words = 6, so
    // the header is 0xA5020006.
    words[0] = FRAME_MARK | (quint32(frame.deviceId) << 16) | quint32(following);
    return words;
}

QByteArray toBytes(const QVector<quint32> &words)
{
    QByteArray bytes(words.size() * 4, Qt::Uninitialized);
    for (int i = 0; i < words.size(); ++i)
        qToLittleEndian(words[i], bytes.data() + 4 * i);
    return bytes;
}

namespace {

// Parses the words after a frame header; false when they do not form a frame.
bool parseFrame(const quint32 *words, int count, StreamFrame *frame)
{
    if (count < 3)
        return false;
    frame->serialLow = words[0];
    frame->evNum = words[1];
    frame->timestamp = words[2];
    int pos = 3;
    while (pos < count) {
        const quint32 header = words[pos++];
        if ((header & MARK_MASK) != HIT_MARK)
            return false;
        StreamChannelHit hit;
        hit.ch = quint8(header >> 16);
        const int samples = int(header & 0xFFFF);
        // Rounds up, since an odd last sample still takes a whole word.
        const int sampleWords = (samples + 1) / 2;
        if (pos + sampleWords > count)
            return false;
        hit.samples.reserve(samples);
        for (int i = 0; i < samples; ++i) {
            const quint32 word = words[pos + i / 2];
            hit.samples.append(qint16(quint16(i % 2 == 0 ? word : word >> 16)));
        }
        pos += sampleWords;
        frame->hits.append(hit);
    }
    return true;
}

} // namespace

StreamDecodeResult decodeBlock(const QByteArray &block)
{
    StreamDecodeResult result;
    const int count = block.size() / 4;
    QVector<quint32> words(count);
    for (int i = 0; i < count; ++i)
        words[i] = qFromLittleEndian<quint32>(block.constData() + 4 * i);
    // One to three leftover bytes count as one bad frame; the whole words before them are still
    // decoded.
    if (block.size() % 4 != 0)
        ++result.badFrames;

    int pos = 0;
    bool skipping = false;
    while (pos < count) {
        const quint32 header = words[pos];
        if ((header & MARK_MASK) != FRAME_MARK) {
            // A run of stray words counts once, not once per word.
            if (!skipping)
                ++result.badFrames;
            skipping = true;
            ++pos;
            continue;
        }
        skipping = false;
        const int following = int(header & 0xFFFF);
        StreamFrame frame;
        frame.deviceId = DeviceId(header >> 16);
        if (pos + 1 + following > count || !parseFrame(words.constData() + pos + 1, following, &frame)) {
            ++result.badFrames;
            skipping = true;
            // Moves on by one word only, because the length in a damaged header can't be relied on
            // and a good frame may start within it.
            ++pos;
            continue;
        }
        result.frames.append(frame);
        pos += 1 + following;
    }
    return result;
}

} // namespace StreamFormat
