// Numbers are written directly for speed; they must stay byte for byte what Qt's own JSON writer
// writes: the same shortest digits and the same choice between plain and exponent form.

#include <qem-daq/config/JsonNumberWriter.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Compares a direct number writer with Qt's compact JSON output, byte for byte. Qt's text for a
// number is obtained by writing a one-element array and cutting off the two brackets, so [1.5]
// gives 1.5. Fixed rows state the expected text and are checked against both writers, which shows
// a changed Qt apart from a wrong own writer. Random values then need no expected text, since Qt's
// output is the reference. Integers go through a separate function that fills a caller's buffer.
QByteArray qtNumber(double value)
{
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

QByteArray ownNumber(double value)
{
    QByteArray out;
    appendJsonNumber(out, value);
    return out;
}

// Copying the bytes is the defined way to read a bit pattern as a double; the patterns include
// NaNs, infinities and denormals.
double fromBits(quint64 bits)
{
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace

class tst_JsonNumberWriter : public QObject
{
    Q_OBJECT

private slots:
    void numberAsQtWritesIt_data();
    void numberAsQtWritesIt();
    void randomNumbersAsQtWritesThem();
    void integers_data();
    void integers();
};

void tst_JsonNumberWriter::numberAsQtWritesIt_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("expected");
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("zero") << 0.0 << QByteArray("0");
    QTest::newRow("negative zero") << -0.0 << QByteArray("0");
    QTest::newRow("integer") << 4294967295.0 << QByteArray("4294967295");
    QTest::newRow("fraction") << 1234.5678 << QByteArray("1234.5678");
    QTest::newRow("third") << 1.0 / 3 << QByteArray("0.3333333333333333");
    QTest::newRow("0.1 + 0.2") << 0.1 + 0.2 << QByteArray("0.30000000000000004");
    QTest::newRow("1e-4 stays decimal") << 1e-4 << QByteArray("0.0001");
    // The product is rounded once more than the literal 1.5e-4 would be and lands on a
    // neighbouring double, which needs 17 digits.
    QTest::newRow("1.5e-4 stays decimal") << 1e-4 * 1.5 << QByteArray("0.00015000000000000001");
    // Small values switch form by size, not by length: 0.0001 stays plain although 1e-04 is
    // shorter, and the next power of ten down takes the exponent.
    QTest::newRow("1e-5 exponent") << 1e-5 << QByteArray("1e-05");
    QTest::newRow("negative small") << -2.5e-7 << QByteArray("-2.5e-07");
    QTest::newRow("three exponent digits") << 1e-300 << QByteArray("1e-300");
    QTest::newRow("denormal") << 5e-324 << QByteArray("5e-324");
    // The exact value ends in 6976, but the shortest digits that read back are 1152921504606847,
    // padded with zeros.
    QTest::newRow("2^60, integral") << 1152921504606846976.0 << QByteArray("1152921504606847000");
    QTest::newRow("1e19, below 2^64") << 1e19 << QByteArray("10000000000000000000");
    QTest::newRow("2^64") << 18446744073709551616.0 << QByteArray("18446744073709552000");
    // From here the shorter form wins: 1e+20 has 5 characters against 21. The row for 1e19 stays
    // plain although its exponent form would be shorter too.
    QTest::newRow("1e20") << 1e20 << QByteArray("1e+20");
    QTest::newRow("long digits at 1e20") << 1.2345678901234567e20 << QByteArray("123456789012345670000");
    QTest::newRow("shorter as exponent") << 1.715357531460081e21 << QByteArray("1.715357531460081e+21");
    // Both forms have 21 characters here, and a tie goes to the plain one. In the row before, the
    // exponent form has 21 against 22.
    QTest::newRow("equal length stays decimal") << 1.234567890123456e20 << QByteArray("123456789012345600000");
    QTest::newRow("1e300") << 1e300 << QByteArray("1e+300");
    // JSON has no text for infinities or NaN, so they become null.
    QTest::newRow("infinity") << inf << QByteArray("null");
    QTest::newRow("minus infinity") << -inf << QByteArray("null");
    QTest::newRow("nan") << std::nan("") << QByteArray("null");
}

void tst_JsonNumberWriter::numberAsQtWritesIt()
{
    QFETCH(double, value);
    QFETCH(QByteArray, expected);
    QCOMPARE(qtNumber(value), expected); // the table describes Qt's writer
    QCOMPARE(ownNumber(value), expected);
}

void tst_JsonNumberWriter::randomNumbersAsQtWritesThem()
{
    // The fixed seed repeats the same values in each run, so a reported mismatch can be
    // reproduced.
    QRandomGenerator random(20240611);
    int checked = 0;
    const auto check = [&](double value) {
        const QByteArray own = ownNumber(value);
        const QByteArray qt = qtNumber(value);
        if (own != qt)
            QFAIL(qPrintable(QStringLiteral("%1: own %2, Qt %3")
                                 .arg(value, 0, 'g', 17)
                                 .arg(QString::fromLatin1(own), QString::fromLatin1(qt))));
        ++checked;
    };
    for (int i = 0; i < 100000; ++i) {
        // Any bit pattern: every exponent and digit count.
        check(fromBits(random.generate64()));
        // The values the readout makes: slice positions times slice times, counts per slice time.
        const double slice = (1 + random.bounded(4294967)) * 1e-6;
        const int position = random.bounded(65536);
        check(position * slice);
        check(random.bounded(100000) / slice);
        // Log histogram bins.
        check(std::exp(random.bounded(4096) / 54.0) * 8e-9 * 1e6);
        // Around the switch between the forms.
        check(std::ldexp(random.generateDouble() + 1, int(random.bounded(200)) - 100));
        // Short decimals, and the edges of the ranges that take the quick paths.
        check(random.bounded(100000000) / std::pow(10.0, double(random.bounded(16))));
        // The factor lies in [1, 2) and the exponent in 45 to 52, so the values fill 2^45 up to
        // 2^53, where the room for a fraction runs out.
        check(std::ldexp(random.generateDouble() + 1, 45 + int(random.bounded(8))));
        check(std::ldexp(random.generateDouble() + 1, -24 - int(random.bounded(4))));
        // Below 10^15 a double still holds a half exactly, so these have up to 15 integer digits
        // and one decimal.
        check(double(random.generate64() % 1000000000000000ull) + 0.5);
    }
    QVERIFY(checked > 0);
}

void tst_JsonNumberWriter::integers_data()
{
    QTest::addColumn<qint64>("value");
    QTest::newRow("zero") << qint64(0);
    QTest::newRow("one digit") << qint64(7);
    QTest::newRow("eight digits") << qint64(12345678);
    QTest::newRow("nine digits") << qint64(100000000);
    QTest::newRow("negative") << qint64(-4294967296);
    // The smallest value has no positive counterpart in qint64, so a plain negation would
    // overflow.
    QTest::newRow("smallest") << std::numeric_limits<qint64>::min();
    QTest::newRow("largest") << std::numeric_limits<qint64>::max();
}

void tst_JsonNumberWriter::integers()
{
    QFETCH(qint64, value);
    char buffer[jsonNumberMaxChars + jsonWriteSlack];
    // The writer returns the position after its last character; the difference to the start is the
    // length, so no terminator is needed.
    const QByteArray own(buffer, int(writeJsonInteger(buffer, value) - buffer));
    QCOMPARE(own, QByteArray::number(value));
}

QTEST_GUILESS_MAIN(tst_JsonNumberWriter)
#include "tst_JsonNumberWriter.moc"
