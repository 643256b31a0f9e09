/*
 * Checks that a StreamFrame comes back unchanged after encodeFrame, toBytes and decodeBlock, that
 * damaged stretches are skipped and counted, and that decodeStreamBlock files the frames as event
 * records. A helper builds the input frames, each with one hit on channel 5. The tests share no
 * state and need no board, so their order does not matter.
 */
#include <qem-daq/device/DravnetVuskDevGlobal.h>
#include <qem-daq/device/StreamFormat.h>

#include <QtTest>

namespace {

// Even positions hold i * 100 and odd ones -i, so five samples are 0, -1, 200, -3, 400 and a lost
// sign would show. With 0 samples the hit is still appended, but empty.
StreamFrame frame(quint32 evNum, int samples)
{
    StreamFrame f;
    f.deviceId = 0xB6;
    f.serialLow = 0xCAFE;
    f.evNum = evNum;
    f.timestamp = 12345;
    StreamChannelHit hit;
    hit.ch = 5;
    for (int i = 0; i < samples; ++i)
        hit.samples.append(qint16(i % 2 ? -i : i * 100));
    f.hits.append(hit);
    return f;
}

} // namespace

class tst_StreamFormat : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void damagedFramesAreSkipped();
    void decodedRecordsCarryTheFrames();
};

void tst_StreamFormat::roundTrip_data()
{
    QTest::addColumn<int>("samples");
    QTest::newRow("none") << 0;
    QTest::newRow("odd") << 5;
    QTest::newRow("even") << 16;
}

void tst_StreamFormat::roundTrip()
{
    QFETCH(int, samples);
    const StreamFrame original = frame(7, samples);
    const QByteArray bytes = StreamFormat::toBytes(StreamFormat::encodeFrame(original));
    const StreamDecodeResult result = StreamFormat::decodeBlock(bytes);
    QCOMPARE(result.badFrames, 0);
    QCOMPARE(result.frames.size(), 1);
    const StreamFrame &decoded = result.frames.first();
    QCOMPARE(decoded.deviceId, original.deviceId);
    QCOMPARE(decoded.serialLow, original.serialLow);
    QCOMPARE(decoded.evNum, original.evNum);
    QCOMPARE(decoded.timestamp, original.timestamp);
    QCOMPARE(decoded.hits.size(), 1);
    QCOMPARE(decoded.hits.first().ch, quint8(5));
    QCOMPARE(decoded.hits.first().samples, original.hits.first().samples);
}

void tst_StreamFormat::damagedFramesAreSkipped()
{
    QVector<quint32> words = StreamFormat::encodeFrame(frame(1, 4));
    words << 0xDEADBEEF << 0x12345678; // noise between frames
    words += StreamFormat::encodeFrame(frame(2, 4));
    QVector<quint32> truncated = StreamFormat::encodeFrame(frame(3, 8));
    // Without its last two words, frame 3 runs past the end of the block. It must not be returned;
    // the badFrames total of 2 covers the noise and this cut.
    truncated.resize(truncated.size() - 2);
    words += truncated;
    const StreamDecodeResult result = StreamFormat::decodeBlock(StreamFormat::toBytes(words));
    QCOMPARE(result.frames.size(), 2);
    QCOMPARE(result.frames[0].evNum, quint32(1));
    QCOMPARE(result.frames[1].evNum, quint32(2));
    QCOMPARE(result.badFrames, 2);

    // Three bytes do not fill one 32-bit word, yet they must be counted as bad and not silently
    // ignored.
    const StreamDecodeResult odd = StreamFormat::decodeBlock(QByteArray("\x01\x02\x03", 3));
    QVERIFY(odd.frames.isEmpty());
    QVERIFY(odd.badFrames >= 1);
}

void tst_StreamFormat::decodedRecordsCarryTheFrames()
{
    const DeviceIndex index(0xB6, 0x1000CAFE);
    QVector<quint32> words = StreamFormat::encodeFrame(frame(9, 3));
    words += StreamFormat::encodeFrame(frame(10, 3));
    // Starts at -1 so that the 0 below proves the call wrote the count.
    int bad = -1;
    const DecodedData data = decodeStreamBlock(index, StreamFormat::toBytes(words), &bad);
    QCOMPARE(bad, 0);
    QCOMPARE(data.events.keys(), (QList<quint32>{9, 10}));
    // The record is found under the full index passed in, while its serial comes from the frame's
    // serialLow.
    const OvikEvent event = data.events.value(9).events.value(index);
    QCOMPARE(event.evNum, quint32(9));
    QCOMPARE(event.serial, quint64(0xCAFE)); // the stream carries the serial's low 32 bits
    QCOMPARE(event.chHits.value(5).adcHits.first().samples, (QList<double>{0, -1, 200}));

    OvikEvent cleared = event;
    cleared.clear();
    QCOMPARE(cleared.evNum, quint32(0));
    QVERIFY(cleared.chHits.isEmpty());
    QVERIFY(cleared.words.isEmpty());
}

QTEST_APPLESS_MAIN(tst_StreamFormat)
#include "tst_StreamFormat.moc"
