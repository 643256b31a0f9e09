// The forms of a stored document: a long random history of texts kept as changes reads back byte
// for byte, a change stays small for a small edit of a large text, and damaged or foreign bytes
// give an error (never a wrong text, a crash or a huge allocation).

#include <qem-daq/config/StoredDocumentCodec.h>

#include <QRandomGenerator>
#include <QtTest>

using Form = StoredDocumentCodec::Form;

namespace {

// Text with the repeated structure of a document (so that changes find their way back in step)
// and every byte value, also invalid UTF-8 and NUL.
QByteArray randomText(QRandomGenerator &random, int size)
{
    const QByteArray pieces[] = {"{\"enabled\":", "true", "false", ",\"mean\":", "},{", "\"run\":", "\xff\xfe", "\0"};
    QByteArray text;
    while (text.size() < size) {
        if (random.bounded(4) == 0)
            text.append(char(random.bounded(256)));
        else
            text.append(pieces[random.bounded(int(std::size(pieces)))]);
    }
    return text;
}

// One edit: bytes replaced, inserted or removed somewhere, now and then a large part replaced.
QByteArray edited(QRandomGenerator &random, QByteArray text)
{
    const int edits = 1 + random.bounded(6);
    for (int e = 0; e < edits; ++e) {
        const int at = text.isEmpty() ? 0 : random.bounded(text.size());
        const int span = std::min(int(text.size()) - at, random.bounded(random.bounded(8) == 0 ? 4000 : 20));
        switch (random.bounded(3)) {
        case 0:
            text.replace(at, span, randomText(random, span));
            break;
        case 1:
            text.insert(at, randomText(random, 1 + random.bounded(30)));
            break;
        default:
            text.remove(at, span);
        }
    }
    return text;
}

} // namespace

class tst_StoredDocumentCodec : public QObject
{
    Q_OBJECT

private slots:
    void longRandomHistoryReadsBackByteForByte()
    {
        QRandomGenerator random(30);
        QByteArray previous = randomText(random, 60000);
        QByteArray stored = StoredDocumentCodec::encodeWhole(previous);
        QCOMPARE(*StoredDocumentCodec::decode(Form::Whole, stored, QByteArray()), previous);
        int changes = 0;
        for (int version = 0; version < 600; ++version) {
            const QByteArray text = version % 97 == 0 ? randomText(random, random.bounded(3) * 20000)
                                                      : edited(random, previous);
            const QByteArray whole = StoredDocumentCodec::encodeWhole(text);
            QString error;
            QCOMPARE(*StoredDocumentCodec::decode(Form::Whole, whole, QByteArray(), &error), text);
            if (const auto change = StoredDocumentCodec::encodeChange(previous, text, whole.size())) {
                ++changes;
                QVERIFY(change->size() < whole.size());
                const auto back = StoredDocumentCodec::decode(Form::Change, *change, previous, &error);
                QVERIFY2(back, qPrintable(error));
                QVERIFY2(*back == text, qPrintable(QStringLiteral("version %1").arg(version)));
            }
            previous = text;
        }
        // Most edits are small: kept as changes.
        QVERIFY2(changes > 400, qPrintable(QString::number(changes)));
    }

    void smallEditOfALargeTextIsASmallChange()
    {
        QByteArray base;
        for (int board = 0; board < 256; ++board)
            base.append(QStringLiteral("{\"index\":%1,\"run\":false,\"runEn\":false,\"mean\":%2},")
                            .arg(board)
                            .arg(100.0 + board * 0.37)
                            .toUtf8());
        QByteArray running = base;
        running.replace("\"run\":false,\"runEn\":false", "\"run\":true,\"runEn\":true");
        const auto change = StoredDocumentCodec::encodeChange(base, running, StoredDocumentCodec::encodeWhole(running).size());
        QVERIFY(change);
        QVERIFY2(change->size() < 300, qPrintable(QString::number(change->size())));
        QCOMPARE(*StoredDocumentCodec::decode(Form::Change, *change, base), running);
    }

    void damagedBytesDoNotDecode_data()
    {
        QTest::addColumn<int>("form");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QByteArray>("base");

        const QByteArray base = "{\"value\":1,\"text\":\"something to change\"}";
        const QByteArray text = "{\"value\":2,\"text\":\"something to change, changed\"}";
        const QByteArray whole = StoredDocumentCodec::encodeWhole(text);
        const QByteArray change = *StoredDocumentCodec::encodeChange(base, text, 1 << 20);
        QByteArray flipped = whole;
        flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x20);
        QTest::newRow("whole, truncated") << int(Form::Whole) << whole.left(whole.size() - 3) << QByteArray();
        QTest::newRow("whole, a byte flipped") << int(Form::Whole) << flipped << QByteArray();
        QTest::newRow("whole, empty") << int(Form::Whole) << QByteArray() << QByteArray();
        QTest::newRow("whole, two frames") << int(Form::Whole) << whole + whole << QByteArray();
        QTest::newRow("change, other base") << int(Form::Change) << change << QByteArray(base).replace('1', '3').append(' ');
        QTest::newRow("change, no base") << int(Form::Change) << change << QByteArray();
        QTest::newRow("change, a whole frame") << int(Form::Change) << whole << base;
        QTest::newRow("zlib, claims 4 GB") << int(Form::Zlib) << QByteArray("\xff\xff\xff\xff\x78\x9c\x03\x00", 8)
                                           << QByteArray();
        QTest::newRow("zlib, garbage") << int(Form::Zlib) << QByteArray("\x00\x00\x00\x10garbage", 11) << QByteArray();
        QTest::newRow("zlib, short") << int(Form::Zlib) << QByteArray("\x00\x01", 2) << QByteArray();
    }

    void damagedBytesDoNotDecode()
    {
        QFETCH(int, form);
        QFETCH(QByteArray, stored);
        QFETCH(QByteArray, base);
        QString error;
        QVERIFY(!StoredDocumentCodec::decode(Form(form), stored, base, &error));
        QVERIFY(!error.isEmpty());
    }

    void textIsTakenAsItIs()
    {
        // No conversion: the strict reader decides about invalid UTF-8.
        const QByteArray text("{\"a\":\"\xc3\x28\"}\0", 11);
        QCOMPARE(*StoredDocumentCodec::decode(Form::Text, text, QByteArray()), text);
        const QByteArray zlib = qCompress(text);
        QCOMPARE(*StoredDocumentCodec::decode(Form::Zlib, zlib, QByteArray()), text);
        QCOMPARE(*StoredDocumentCodec::decode(Form::Whole, StoredDocumentCodec::encodeWhole(text), QByteArray()), text);
    }
};

QTEST_GUILESS_MAIN(tst_StoredDocumentCodec)
#include "tst_StoredDocumentCodec.moc"
