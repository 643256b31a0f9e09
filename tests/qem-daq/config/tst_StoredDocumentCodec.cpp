// The forms of a stored document: a long random history of texts kept as changes reads back byte
// for byte, a change stays small for a small edit of a large text, damaged or foreign bytes (a
// change on another base of its base's length too) give an error (never a wrong text, a crash or
// a huge allocation), and a change written before changes carried a check still reads.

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
    // The text ends at the first piece that reaches `size`, so it can be a few bytes longer than
    // asked: the longest piece has 11 bytes, an overrun of at most 10. Size 0 gives an empty text.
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
        // An empty text has no position to draw, so the edit starts at 0; the span below then
        // comes out as 0 too.
        const int at = text.isEmpty() ? 0 : random.bounded(text.size());
        // The span is cut to what is left after `at`. One draw in eight may reach 3999 bytes, the
        // others 19 at most. A span of 0 is possible, and replacing or removing then leaves the
        // text as it was.
        const int span = std::min(int(text.size()) - at, random.bounded(random.bounded(8) == 0 ? 4000 : 20));
        switch (random.bounded(3)) {
        case 0:
            // The new bytes may outnumber the span, since randomText can overrun, so a replacement
            // can also shift everything after it.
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

// A change's edit script as it is stored: numbers of 7 bits a byte, in a whole frame.
QByteArray script(std::initializer_list<quint64> numbers, const QByteArray &tail = QByteArray())
{
    QByteArray bytes;
    for (quint64 value : numbers) {
        // The low 7 bits go first, with the top bit set while more follow: 300 is stored as 0xAC
        // 0x02, and 0 as a single zero byte.
        for (; value >= 0x80; value >>= 7)
            bytes.append(char(value | 0x80));
        bytes.append(char(value));
    }
    // `tail` follows the numbers as raw bytes, which is how a case adds the bytes of an insertion.
    // No check is put after the frame, so these scripts have the form that changes had before they
    // carried one.
    return StoredDocumentCodec::encodeWhole(bytes + tail);
}

// A frame header with its content size and `rest` after it (no checksum, single segment).
QByteArray frameClaiming(quint64 size, const QByteArray &rest)
{
    // The size goes in as eight bytes, lowest first, and is independent of what `rest` really
    // holds, so a few bytes can claim any length.
    QByteArray frame("\x28\xb5\x2f\xfd\xe0", 5);
    for (int byte = 0; byte < 8; ++byte)
        frame.append(char(size >> (8 * byte)));
    return frame + rest;
}

} // namespace

// There are no fields: each test builds its own texts, so the order of the tests does not matter.
// Qt Test runs damagedBytesDoNotDecode once for each row of the function with the same name and
// `_data`.
class tst_StoredDocumentCodec : public QObject
{
    Q_OBJECT

private slots:
    void longRandomHistoryReadsBackByteForByte()
    {
        // The seed is fixed, so a failing version number comes back on the next run.
        QRandomGenerator random(30);
        QByteArray previous = randomText(random, 60000);
        QByteArray stored = StoredDocumentCodec::encodeWhole(previous);
        QCOMPARE(*StoredDocumentCodec::decode(Form::Whole, stored, QByteArray()), previous);
        int changes = 0;
        for (int version = 0; version < 600; ++version) {
            // Versions 0, 97, 194 and so on, seven of the 600, are unrelated to the one before and
            // of about 0, 20000 or 40000 bytes, so empty texts can occur as text and as base.
            const QByteArray text = version % 97 == 0 ? randomText(random, random.bounded(3) * 20000)
                                                      : edited(random, previous);
            const QByteArray whole = StoredDocumentCodec::encodeWhole(text);
            QString error;
            QCOMPARE(*StoredDocumentCodec::decode(Form::Whole, whole, QByteArray(), &error), text);
            // No change is a valid answer: that version is just not counted. If there is one, it
            // must be smaller than the whole frame, whose size is passed as the limit.
            if (const auto change = StoredDocumentCodec::encodeChange(previous, text, whole.size())) {
                ++changes;
                QVERIFY(change->size() < whole.size());
                const auto back = StoredDocumentCodec::decode(Form::Change, *change, previous, &error);
                QVERIFY2(back, qPrintable(error));
                QVERIFY2(*back == text, qPrintable(QStringLiteral("version %1").arg(version)));
            }
            // The base moves on even when no change was made, so each version is a change to its
            // direct predecessor.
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
        // This edits all 256 entries and takes 2 bytes from each, so by the end the two texts are
        // 512 bytes out of step and the encoder has to find its place again after every edit.
        running.replace("\"run\":false,\"runEn\":false", "\"run\":true,\"runEn\":true");
        const auto change = StoredDocumentCodec::encodeChange(base, running, StoredDocumentCodec::encodeWhole(running).size());
        QVERIFY(change);
        // 256 edits in under 300 bytes is little more than one byte each, which needs the
        // repeating steps of the script to compress well.
        QVERIFY2(change->size() < 300, qPrintable(QString::number(change->size())));
        QCOMPARE(*StoredDocumentCodec::decode(Form::Change, *change, base), running);
    }

    void damagedBytesDoNotDecode_data()
    {
        // The form travels as an int, so that a row can also hold a value that is no form.
        QTest::addColumn<int>("form");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QByteArray>("base");
        QTest::addColumn<QString>("error");

        // This base has 40 bytes; the lengths in the scripts below are counted from it.
        const QByteArray base = "{\"value\":1,\"text\":\"something to change\"}";
        const QByteArray text = "{\"value\":2,\"text\":\"something to change, changed\"}";
        const QByteArray whole = StoredDocumentCodec::encodeWhole(text);
        // The limit is far above both texts, so the size of the change cannot be a reason to get
        // none.
        const QByteArray change = *StoredDocumentCodec::encodeChange(base, text, 1 << 20);
        QByteArray flipped = whole;
        // One bit in the middle of the frame is enough; it must be refused, not read as a slightly
        // different text.
        flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x20);
        const QString notDecompressing = QStringLiteral("the zstd frame does not decompress");
        QTest::newRow("whole, truncated") << int(Form::Whole) << whole.left(whole.size() - 3) << QByteArray()
                                          << notDecompressing;
        QTest::newRow("whole, a byte flipped") << int(Form::Whole) << flipped << QByteArray() << notDecompressing;
        QTest::newRow("whole, empty") << int(Form::Whole) << QByteArray() << QByteArray()
                                      << QStringLiteral("not a zstd frame of known size");
        // Each half would decode alone; a stored text has to be exactly one frame.
        QTest::newRow("whole, two frames") << int(Form::Whole) << whole + whole << QByteArray() << notDecompressing;
        QTest::newRow("whole, claims 1 TB") << int(Form::Whole) << frameClaiming(quint64(1) << 40, "\x01\x00\x00")
                                            << QByteArray()
                                            << QStringLiteral("the frame claims more text than it can hold");
        QTest::newRow("whole, a reserved block") << int(Form::Whole) << frameClaiming(5, "\x07\x00\x00")
                                                 << QByteArray() << notDecompressing;
        // The changed base has 41 bytes against 40, so the length is what gives it away, before
        // any text is rebuilt.
        QTest::newRow("change, other base") << int(Form::Change) << change << QByteArray(base).replace('1', '3').append(' ')
                                            << QStringLiteral("the change was made against a text of %1 bytes, its base has %2")
                                                   .arg(base.size())
                                                   .arg(base.size() + 1);
        QTest::newRow("change, no base") << int(Form::Change) << change << QByteArray()
                                         << QStringLiteral("its base has 0");
        // The text in this frame is read as a script: its first byte, '{', is the number 123,
        // which is not the base's 40.
        QTest::newRow("change, a whole frame") << int(Form::Change) << whole << base
                                               << QStringLiteral("the change was made against a text of");
        QTest::newRow("change, no header") << int(Form::Change) << script({}) << base
                                           << QStringLiteral("the change has no header");
        // The header is two numbers, the length of the base and the length of the text; here the
        // second is absent.
        QTest::newRow("change, half a header") << int(Form::Change) << script({quint64(base.size())}) << base
                                               << QStringLiteral("the change has no header");
        QTest::newRow("change, claims 2 GB") << int(Form::Change) << script({quint64(base.size()), quint64(1) << 31})
                                             << base << QStringLiteral("the change claims a text of 2147483648 bytes");
        // After the header come a number of bytes to copy, a number to insert with those bytes,
        // and a move in the base. Here 41 bytes are copied from a base of 40, while the claimed
        // text of 100 has room for them.
        QTest::newRow("change, copies past its base")
            << int(Form::Change) << script({quint64(base.size()), 100, quint64(base.size()) + 1}) << base
            << QStringLiteral("the change copies past its base or its text");
        // The reverse case: the base has the 5 bytes, but the text is only 4 long.
        QTest::newRow("change, copies past its text")
            << int(Form::Change) << script({quint64(base.size()), 4, 5}) << base
            << QStringLiteral("the change copies past its base or its text");
        QTest::newRow("change, inserts past its text")
            << int(Form::Change) << script({quint64(base.size()), 4, 0, 5}, "abcde") << base
            << QStringLiteral("the change inserts past its text");
        // The 4 bytes fit the text, but only 2 follow in the script.
        QTest::newRow("change, inserts more than it holds")
            << int(Form::Change) << script({quint64(base.size()), 4, 0, 4}, "ab") << base
            << QStringLiteral("the change inserts past its text");
        QTest::newRow("change, moves before its base")
            << int(Form::Change) << script({quint64(base.size()), 4, 0, 0, 1}) << base // zigzag 1: -1
            << QStringLiteral("the change moves outside its base");
        // Even zigzag numbers move forward by half: 82 is +41 from position 0, one past the end of
        // the 40 bytes.
        QTest::newRow("change, moves past its base")
            << int(Form::Change) << script({quint64(base.size()), 4, 0, 0, 2 * quint64(base.size()) + 2}) << base
            << QStringLiteral("the change moves outside its base");
        // Only 2 of the 4 claimed bytes are made when the script runs out.
        QTest::newRow("change, ends early") << int(Form::Change) << script({quint64(base.size()), 4, 2, 0, 0}) << base
                                            << QStringLiteral("the change ends before its text does");
        // What the script copies differs: without the check of the text it rebuilds, another text.
        const QString mismatch = QStringLiteral("does not match the change's check");
        QTest::newRow("change, other base of its length")
            << int(Form::Change) << change << QByteArray(base).replace("something", "someThing") << mismatch;
        // The check is at the end of a change, so this leaves the frame and its script intact: the
        // right text is rebuilt and still refused.
        QByteArray badCheck = change;
        badCheck[badCheck.size() - 1] = char(badCheck[badCheck.size() - 1] ^ 0x01);
        QTest::newRow("change, its check altered") << int(Form::Change) << badCheck << base << mismatch;
        // A partial check is an error; it is not taken for a change without one.
        QTest::newRow("change, its check cut short") << int(Form::Change) << change.left(change.size() - 2) << base
                                                     << QStringLiteral("the change's check is damaged");
        QTest::newRow("change, bytes after its check") << int(Form::Change) << change + "x" << base
                                                       << QStringLiteral("the change's check is damaged");
        // The first four bytes are the length, highest first, as qCompress writes it. The size is
        // given explicitly because the bytes contain a NUL.
        QTest::newRow("zlib, claims 4 GB") << int(Form::Zlib) << QByteArray("\xff\xff\xff\xff\x78\x9c\x03\x00", 8)
                                           << QByteArray()
                                           << QStringLiteral("the compressed text claims more than it can hold");
        // A length of 16 is believable for 7 bytes, so this one gets as far as decompressing.
        QTest::newRow("zlib, garbage") << int(Form::Zlib) << QByteArray("\x00\x00\x00\x10garbage", 11) << QByteArray()
                                       << QStringLiteral("the compressed text does not decompress");
        QTest::newRow("zlib, short") << int(Form::Zlib) << QByteArray("\x00\x01", 2) << QByteArray()
                                     << QStringLiteral("the compressed text has no length");
        // The bytes are a good whole frame, so only the form can be at fault.
        QTest::newRow("unknown form") << 99 << whole << QByteArray() << QStringLiteral("unknown form");
    }

    void damagedBytesDoNotDecode()
    {
        QFETCH(int, form);
        QFETCH(QByteArray, stored);
        QFETCH(QByteArray, base);
        QFETCH(QString, error);
        QString why;
        QVERIFY(!StoredDocumentCodec::decode(Form(form), stored, base, &why));
        // The reason is compared as well, since a row refused for another reason would not test
        // its own case. Rows may give just a part of the message.
        QVERIFY2(why.contains(error), qPrintable(why));
    }

    // The scripts above are damaged only where they say: whole, the same script decodes.
    void wellFormedScriptDecodes()
    {
        // The header is 8 and 8, the base and text lengths. The numbers after "XY" sit in the tail
        // as single bytes: 4 is zigzag for +2, which goes from position 3 to 'f' at 5, then 3 are
        // copied, and 0 and 0 insert and move nothing. That makes 3 + 2 + 3 = 8 bytes.
        const QByteArray base = "abcdefgh";
        // Copy "abc", insert "XY", skip "de", copy "fgh".
        const QByteArray stored = script({8, 8, 3, 2}, "XY" + QByteArray(1, char(4)) + QByteArray(1, char(3))
                                                           + QByteArray(2, char(0)));
        QString why;
        const std::optional<QByteArray> decoded = StoredDocumentCodec::decode(Form::Change, stored, base, &why);
        QVERIFY2(decoded, qPrintable(why));
        QCOMPARE(*decoded, QByteArray("abcXYfgh"));
    }

    void changeWrittenBeforeItsCheckReads()
    {
        // A store written before changes carried a check: the script's frame alone.
        const QByteArray base = "{\"value\":1,\"text\":\"something to change\"}";
        const QByteArray text = "{\"value\":2,\"text\":\"something to change, changed\"}";
        const QByteArray change = *StoredDocumentCodec::encodeChange(base, text, 1 << 20);
        // The check is the last 12 bytes, so cutting exactly these leaves the frame alone; a
        // shorter cut would be refused as a damaged check.
        const QByteArray unchecked = change.left(change.size() - 12);
        QCOMPARE(*StoredDocumentCodec::decode(Form::Change, unchecked, base), text);
        // Such a change has nothing to tell another base of its length by.
        QVERIFY(StoredDocumentCodec::decode(Form::Change, unchecked, QByteArray(base).replace("something", "someThing")));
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
