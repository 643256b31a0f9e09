// The records written straight as JSON text must stay byte for byte what Qt's compact writer
// makes of their QJsonValue form (stored documents written before keep comparing equal, peers see
// the same run documents), and read back to the very same record.

#include "../../lib-common/RecordWalk.h"

#include <lib-common/BaseDeviceAppConfig.h>
#include <lib-common/CalResult.h>
#include <lib-common/ValueJson.h>
#include <qem-daq/config/CalConfig.h>
#include <qem-daq/config/JsonTextWriter.h>
#include <qem-daq/config/RecordJsonText.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Gives the expected text for the comparisons below by going through QJsonValue and Qt's own
// compact writer.
template <class T>
QByteArray qtText(const T &value)
{
    const QJsonValue json = qem::json::toJson(value);
    if (json.isObject())
        return QJsonDocument(json.toObject()).toJson(QJsonDocument::Compact);
    // A QJsonDocument holds only an object or an array at the top, so any other value is wrapped
    // in an array and the brackets are cut off: 2.5 becomes "[2.5]", and the three bytes from
    // position 1 are "2.5".
    const QByteArray array = QJsonDocument(QJsonArray{json}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

BaseDeviceAppConfig documentWithBoards(int boards)
{
    BaseDeviceAppConfig doc;
    doc.allowRemoteControl = false;
    doc.auxFlag4 = true;
    // Above 2147483647, so a writer that took the field for a signed 32-bit number would show a
    // different value.
    doc.auxValue = 4000000000u;
    doc.commonConfig = recordwalk::perturbed<ModularDeviceConfig>();
    for (int b = 0; b < boards; ++b) {
        ModularDeviceConfig entry = recordwalk::perturbed<ModularDeviceConfig>();
        // Each board needs an index of its own, since it is the key in deviceConfigs and an equal
        // one would replace the board before.
        entry.index = DeviceIndex(0xD3, 0x10000 + b);
        for (int ch = 0; ch < 20; ++ch)
            entry.calResult.thrOffsets.insert(ch - 3, 0.1 * ch + b);
        doc.deviceConfigs.insert(entry.index, entry);
    }
    return doc;
}

// Mixes four kinds of number, since a writer may format each differently: thousandths from -1000
// to 999.999, fractions scaled by 10^-30 to 10^29, raw bit patterns and whole numbers.
double randomDouble(QRandomGenerator &random)
{
    switch (random.bounded(4)) {
    case 0:
        return double(random.bounded(2000000)) / 1000.0 - 1000.0;
    case 1:
        return random.generateDouble() * std::pow(10.0, random.bounded(-30, 30));
    case 2: {
        quint64 bits = random.generate64();
        double value;
        // Copying the bytes is the defined way to view an integer's bits as a double; a cast would
        // convert the value instead.
        std::memcpy(&value, &bits, sizeof value);
        return value; // any bit pattern, NaN and infinities included
    }
    default:
        // The shift of 0 to 63 bits spreads the magnitudes: 0 keeps the full 64-bit range, 63
        // leaves just 0 or -1.
        return double(qint64(random.generate64()) >> random.bounded(64));
    }
}

} // namespace

class tst_RecordJsonText : public QObject
{
    Q_OBJECT

private slots:
    void recordsAsQtWritesThem()
    {
        QCOMPARE(qem::json::toJsonText(BaseDeviceAppConfig()), qtText(BaseDeviceAppConfig()));
        QCOMPARE(qem::json::toJsonText(documentWithBoards(3)), qtText(documentWithBoards(3)));
        CalConfig calibration;
        // The 0xD3 entry goes in before the 0xD0 one, and one result is filled while the other
        // keeps its defaults.
        calibration.results.insert(DeviceIndex(0xD3, 7), recordwalk::perturbed<CalResult>());
        calibration.results.insert(DeviceIndex(0xD0, 8), CalResult());
        QCOMPARE(qem::json::toJsonText(calibration), qtText(calibration));
    }

    void valuesAsQtWritesThem_data()
    {
        // Each row supplies a string, a number and a map key, which the test puts into one
        // document together.
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("number");
        QTest::addColumn<QString>("key");
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("plain") << "plain" << 1.5 << "fpga";
        QTest::newRow("escapes") << "q\"b\\s/\b\f\n\r\t" << -0.0 << "a\"b";
        QTest::newRow("controls") << QString::fromLatin1("\x01\x1f\x7f", 3) << 1e-300 << "\t";
        // 4.9e-324 is the smallest positive double, a subnormal.
        QTest::newRow("non-ASCII") << "Strahl \u03a9 \u2013 \u00e9" << 4.9e-324 << "t\u00e9mp";
        // U+1F600 takes two UTF-16 units, while the unpaired 0xD800 and 0xDFFF have no valid UTF-8
        // form; the writer must treat them just as Qt does.
        QTest::newRow("astral and lone surrogates")
            << QString::fromUtf16(u"\U0001F600 \xD800 x \xDFFF") << 1e21 << QString::fromUtf16(u"\U0001F600");
        QTest::newRow("infinite") << "" << inf << "";
        QTest::newRow("negative infinite") << "x" << -inf << "-";
        QTest::newRow("not a number") << "y" << std::nan("") << "z";
        QTest::newRow("large") << "z" << 1.7e308 << "\u00ff";
        // This is 2^64 - 2048, the largest double below 2^64: a whole number that does not fit in
        // qint64.
        QTest::newRow("whole above 2^53") << "w" << 18446744073709549568.0 << "\u0100";
    }

    void valuesAsQtWritesThem()
    {
        QFETCH(QString, text);
        QFETCH(double, number);
        QFETCH(QString, key);
        BaseDeviceAppConfig doc;
        // The largest 64-bit value cannot be held exactly by a double, so the index has to come
        // back without passing through one.
        ModularDeviceConfig &entry = doc.findDevice(DeviceIndex(0xD0, 0xFFFFFFFFFFFFFFFFull));
        entry.auxText = text;
        entry.calResult.temps.insert(key, number);
        entry.calResult.temps.insert(QStringLiteral("b"), -number);
        // Spells the smallest int; -2147483648 would be the negation of a literal too large for
        // int.
        entry.calResult.thrOffsets.insert(-2147483647 - 1, number);
        // As text "10" sorts before "9", while as numbers 9 comes first. QJsonObject orders its
        // keys as text, so the direct writer has to follow that order and not the numeric one.
        entry.calResult.thrOffsets.insert(10, number);
        entry.calResult.thrOffsets.insert(9, number);
        entry.hitCoreConfig.auxLong = std::numeric_limits<quint64>::max();
        const QByteArray written = qem::json::toJsonText(doc);
        QCOMPARE(written, qtText(doc));

        // Read back: the same document (a NaN compares unequal, so compare the text again).
        BaseDeviceAppConfig back;
        QVERIFY(qem::json::fromJson(QJsonDocument::fromJson(written).object(), back));
        QCOMPARE(qem::json::toJsonText(back), written);
        if (!std::isnan(number))
            QVERIFY(back == doc);
    }

    void randomDocumentsRoundTrip()
    {
        // The fixed seed produces the same documents on every run, so a failing round can be
        // repeated.
        QRandomGenerator random(20261219);
        for (int round = 0; round < 50; ++round) {
            BaseDeviceAppConfig doc;
            for (int b = 0; b < 4; ++b) {
                ModularDeviceConfig &entry = doc.findDevice(DeviceIndex(0xD3, random.generate64()));
                entry.enabled = random.bounded(2);
                for (int ch = 0; ch < 32; ++ch) {
                    // Keys come from -1000 to 999 and may repeat; a repeated one replaces the
                    // earlier value, so a board can end up with fewer than 32 offsets.
                    entry.calResult.thrOffsets.insert(int(random.bounded(-1000, 1000)), randomDouble(random));
                    BaselineStats stats;
                    stats.mean = randomDouble(random);
                    stats.rms = randomDouble(random);
                    stats.auxCount = random.generate();
                    entry.calResult.baseline.channels.insert(ch, stats);
                }
                entry.hitCoreConfig.auxLong = random.generate64();
            }
            const QByteArray written = qem::json::toJsonText(doc);
            QCOMPARE(written, qtText(doc));
            BaseDeviceAppConfig back;
            QVERIFY(qem::json::fromJson(QJsonDocument::fromJson(written).object(), back));
            // Texts are compared because randomDouble can return NaN, which would make equal
            // documents compare unequal.
            QCOMPARE(qem::json::toJsonText(back), written);
        }
    }

    void qtValuesAsQtWritesThem()
    {
        const QJsonObject object{
            {QStringLiteral("event"), QStringLiteral("runDocument")},
            {QStringLiteral("big"), QJsonValue(qint64(9007199254740993))},
            {QStringLiteral("min"), QJsonValue(std::numeric_limits<qint64>::min())},
            {QStringLiteral("third"), 1.0 / 3},
            {QStringLiteral("list"), QJsonArray{1, true, QJsonValue(), QStringLiteral("\u00e9\n"), QJsonObject{}}},
            {QStringLiteral("\u00e9"), QJsonObject{{QStringLiteral("z"), 1}, {QStringLiteral("a"), 2}}},
        };
        QCOMPARE(jsonText(object), QJsonDocument(object).toJson(QJsonDocument::Compact));
        // A bare number cannot be the top of a QJsonDocument, so the expected bytes are written
        // out here.
        QCOMPARE(jsonText(QJsonValue(2.5)), QByteArray("2.5"));
    }
};

QTEST_GUILESS_MAIN(tst_RecordJsonText)
#include "tst_RecordJsonText.moc"
