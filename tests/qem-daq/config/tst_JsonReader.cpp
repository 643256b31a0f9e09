// The reader of JSON from outside: strict JSON, no repeated key, bounded nesting, and for every
// text Qt's parser accepts without a repeated key, the very document Qt would give.

#include <lib-common/BaseDeviceAppConfig.h>
#include <qem-daq/config/CalConfig.h>
#include <qem-daq/config/JsonReader.h>
#include <qem-daq/config/RecordJson.h>

#include <QJsonArray>
#include <QtTest>

// Holds the JSON reader against Qt's parser. Texts that both accept must give the same document,
// and refused texts must give a fixed reason and byte offset. Repeated keys, NUL bytes and nesting
// beyond a limit are refused on top of malformed syntax. The last test goes one layer up, where
// readRecord() turns a text into a configuration record and reports failure as a string instead of
// an error object.
class tst_JsonReader : public QObject
{
    Q_OBJECT

private slots:
    void readsAsQtDoes_data();
    void readsAsQtDoes();
    void refuses_data();
    void refuses();
    void nestingLimit();
    void readsRecords();
};

void tst_JsonReader::readsAsQtDoes_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("equal"); // false: the same text and doubles, but see the row
    QTest::newRow("request") << QByteArray(R"({"cmd":"start","runIndex":"2024-A","runNumber":17,"startEvNum":0})") << true;
    QTest::newRow("blanks around") << QByteArray(" \r\n\t{ \"a\" : [ 1 , 2 ] } \n") << true;
    QTest::newRow("array root") << QByteArray("[null,true,false,\"\",{}]") << true;
    // Covers the edges of the number types: 2^53, the smallest qint64, and 2^64 - 1, which no
    // longer fits a qint64.
    QTest::newRow("numbers") << QByteArray(R"([0,-0,1.5,-2e-3,1E+2,9007199254740992,-9223372036854775808,18446744073709551615,1e308])") << true;
    // Qt's parser alone keeps such an integer exact inside; a value built through Qt's API cannot.
    QTest::newRow("integer beyond 2^53") << QByteArray("[9007199254740993]") << false;
    // Found by fuzzing: the reader's own conversion took these for 5e58 and -1.5e-266.
    QTest::newRow("zero with an exponent") << QByteArray("[0E202,0E50,-0e-5,0.0e300]") << true;
    QTest::newRow("doubles that round-trip") << QByteArray("[0.1,2.2250738585072014e-308,1.7976931348623157e308,5e-324]") << true;
    // The raw literal hands the escapes to the reader undecoded. The two surrogates form one
    // character, and an escaped NUL is accepted although a raw NUL byte is refused.
    QTest::newRow("escapes") << QByteArray(R"({"t":"a\"b\\c\/d\b\f\n\r\t\u00e9\ud83d\ude00\u0000"})") << true;
    // Holds UTF-8 sequences of two, three and four bytes.
    QTest::newRow("utf-8") << QByteArray("{\"name\":\"Gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x98\x80\"}") << true;
    // Keys must be unique within one object only; siblings and nested objects may use the same
    // name again.
    QTest::newRow("same key in sibling objects") << QByteArray(R"({"a":{"x":1},"b":{"x":2},"x":[{"x":3},{"x":4}]})") << true;
    QTest::newRow("keys differing in case") << QByteArray(R"({"x":1,"X":2})") << true;
    QTest::newRow("deep") << QByteArray(200, '[') + QByteArray(200, ']') << true;
}

void tst_JsonReader::readsAsQtDoes()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, equal);
    QJsonParseError qtError;
    const QJsonDocument expected = QJsonDocument::fromJson(text, &qtError);
    // A row whose text Qt refuses would compare nothing, so this stops it first.
    QCOMPARE(qtError.error, QJsonParseError::NoError);

    JsonReader::Error error;
    const std::optional<QJsonDocument> document = JsonReader::read(text, &error);
    QVERIFY2(document, qPrintable(error.text));
    if (equal)
        QCOMPARE(*document, expected);
    else
        QCOMPARE(document->array().at(0).toDouble(), expected.array().at(0).toDouble());
    QCOMPARE(document->toJson(QJsonDocument::Compact), expected.toJson(QJsonDocument::Compact));
}

void tst_JsonReader::refuses_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("offset"); // where reading stopped: after a repeated key
    // The offset is the byte after the closing quote of the second key: that "x" takes bytes 28 to
    // 30, so reading stops at 31, before its value.
    QTest::newRow("repeated key, object first") << QByteArray(R"({"cmd":"status","x":{"a":0},"x":{}})") << "repeated key \"x\"" << 31;
    QTest::newRow("repeated key, scalars") << QByteArray(R"({"a":1,"a":1})") << "repeated key \"a\"" << 10;
    QTest::newRow("repeated key, nested") << QByteArray(R"([{"ok":{"b":[],"c":0,"b":{}}}])") << "repeated key \"b\"" << 24;
    QTest::newRow("repeated key, spelt with an escape") << QByteArray(R"({"a":0,"\u0061":1})") << "repeated key \"a\"" << 15;
    QTest::newRow("empty") << QByteArray() << "The document is empty" << 0;
    QTest::newRow("blank") << QByteArray(" \n") << "The document is empty" << 2;
    QTest::newRow("not json") << QByteArray("hello") << "Invalid value" << 0;
    QTest::newRow("scalar root") << QByteArray("17") << "not an object or array" << 0;
    // A string root is read to its end before it is refused, so the offset is 5, while the number
    // root above is reported at its start.
    QTest::newRow("string root") << QByteArray(R"("cmd")") << "not an object or array" << 5;
    QTest::newRow("two documents") << QByteArray("{}{}") << "The document root must not be followed by other values" << 2;
    // The explicit length is needed because a QByteArray built from the literal alone would end at
    // the NUL. The object has 16 bytes, so the NUL is at 16, and four more bytes follow it.
    QTest::newRow("NUL after the document") << QByteArray("{\"cmd\":\"status\"}\0junk", 21) << "NUL byte" << 16;
    QTest::newRow("NUL in a string") << QByteArray("{\"a\":\"x\0\"}", 10) << "NUL byte" << 7;
    QTest::newRow("raw control character") << QByteArray("{\"a\":\"x\x01\"}") << "Control character in string" << 7;
    QTest::newRow("invalid UTF-8") << QByteArray("{\"a\":\"\xff\"}") << "Invalid encoding in string" << 6;
    // These two bytes would encode a slash, which UTF-8 allows only as a single byte.
    QTest::newRow("overlong UTF-8") << QByteArray("{\"a\":\"\xc0\xaf\"}") << "Invalid encoding in string" << 6;
    QTest::newRow("lone surrogate") << QByteArray(R"({"a":"\ud800"})") << "The surrogate pair in string is invalid" << 6;
    QTest::newRow("NaN") << QByteArray(R"({"a":NaN})") << "Invalid value" << 5;
    QTest::newRow("comment") << QByteArray("{/*x*/}") << "Missing a name for object member" << 1;
    QTest::newRow("trailing comma") << QByteArray("[1,]") << "Invalid value" << 3;
    QTest::newRow("number too big") << QByteArray("[1e400]") << "Number too big to be stored in double" << 1;
    // Qt reads an exponent this far as 0; this reader refuses it, and no writer makes one.
    QTest::newRow("zero with a huge exponent") << QByteArray("[0.0e999]") << "Number too big to be stored in double" << 1;
    // A nonzero number below the smallest denormal would turn into 0, so it is refused rather than
    // changed.
    QTest::newRow("number too small") << QByteArray("[1e-400]") << "Number out of range" << 1;
    // The text has 11 bytes, so the offset is the end of the input.
    QTest::newRow("unfinished") << QByteArray(R"({"cmd":"sta)") << "Missing a closing quotation mark in string" << 11;
}

void tst_JsonReader::refuses()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, reason);
    QFETCH(int, offset);
    JsonReader::Error error;
    QVERIFY(!JsonReader::read(text, &error));
    QCOMPARE(error.text, reason);
    QCOMPARE(error.offset, offset);
    // The error argument may be left out; the refusal must be the same.
    QVERIFY(!JsonReader::read(text));
}

void tst_JsonReader::nestingLimit()
{
    const auto nested = [](int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); };
    // The limit itself is still allowed, and one level more is not. nested(3) gives [[[]]].
    QVERIFY(JsonReader::read(nested(JsonReader::maxDepth)));
    JsonReader::Error error;
    QVERIFY(!JsonReader::read(nested(JsonReader::maxDepth + 1), &error));
    QCOMPARE(error.text, QStringLiteral("nested deeper than %1 levels").arg(JsonReader::maxDepth));
    // Far deeper input costs no stack: it stops at the limit.
    QVERIFY(!JsonReader::read(QByteArray(10 * 1000 * 1000, '[')));
    // Each brace becomes an opened object with a key, so nesting through objects meets the same
    // limit as nesting through arrays.
    QVERIFY(!JsonReader::read(QByteArray(1000 * 1000, '{').replace("{", "{\"a\":")));
}

void tst_JsonReader::readsRecords()
{
    BaseDeviceAppConfig config;
    config.allowRemoteControl = false;
    config.commonConfig.ovikCoreConfig.latency = 123;
    const QByteArray text = QJsonDocument(appConfigToJson(config)).toJson(QJsonDocument::Compact);
    BaseDeviceAppConfig read;
    // readRecord() returns an empty string on success and the reason otherwise.
    QCOMPARE(JsonReader::readRecord(text, read), QString());
    QCOMPARE(read, config);

    CalConfig calibration;
    // An array is a valid document for read(), but a record needs an object at the root.
    QCOMPARE(JsonReader::readRecord(QByteArray("[]"), calibration), QStringLiteral("not a JSON object"));
    QCOMPARE(JsonReader::readRecord(QByteArray("{\"a\":1,\"a\":2}"), calibration),
             QStringLiteral("repeated key \"a\" at offset 10"));
    // The text parses but the value has the wrong type; the message has to name the key so that
    // the user can find it.
    QVERIFY(JsonReader::readRecord(QByteArray(R"({"allowRemoteControl":"yes"})"), read).contains("allowRemoteControl"));
}

QTEST_GUILESS_MAIN(tst_JsonReader)
#include "tst_JsonReader.moc"
