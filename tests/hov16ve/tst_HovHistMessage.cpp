// The histogram message is written directly for speed; it must stay byte for byte what Qt's own
// JSON writer makes of the same document.

#include "HovHistMessage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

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

QJsonArray pointsJson(const HovHistData &points)
{
    QJsonArray array;
    for (const HovHistPoint &point : points)
        array.append(QJsonObject{{"x", point.x}, {"y", point.y}});
    return array;
}

// The message as the publisher describes it, built with Qt's JSON classes.
QByteArray qtMessage(const HovDevHists &hists, const QMap<int, QString> &titles, quint32 curTime)
{
    QJsonObject histsJson;
    for (auto it = hists.cbegin(); it != hists.cend(); ++it) {
        QJsonObject hist{{"ch", it.key()},
                         {"gateCnt", it.value().gateCnt},
                         {"curGateTime", it.value().curGateTime},
                         {"sliceTime", it.value().sliceTime},
                         {"plot", pointsJson(it.value().plot)},
                         {"time", pointsJson(it.value().time)}};
        const QString title = titles.value(it.key());
        if (!title.isEmpty())
            hist.insert("title", title);
        histsJson.insert(QString::number(it.key()), hist);
    }
    const QJsonObject message{{"hov_hists", histsJson}, {"cur_time", qint64(curTime)}};
    return QJsonDocument(message).toJson(QJsonDocument::Compact);
}

double fromBits(quint64 bits)
{
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

using Titles = QMap<int, QString>;

} // namespace

class tst_HovHistMessage : public QObject
{
    Q_OBJECT

private slots:
    void numberAsQtWritesIt_data();
    void numberAsQtWritesIt();
    void randomNumbersAsQtWritesThem();
    void messageAsQtWritesIt_data();
    void messageAsQtWritesIt();
};

void tst_HovHistMessage::numberAsQtWritesIt_data()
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
    QTest::newRow("1.5e-4 stays decimal") << 1e-4 * 1.5 << QByteArray("0.00015000000000000001");
    QTest::newRow("1e-5 exponent") << 1e-5 << QByteArray("1e-05");
    QTest::newRow("negative small") << -2.5e-7 << QByteArray("-2.5e-07");
    QTest::newRow("three exponent digits") << 1e-300 << QByteArray("1e-300");
    QTest::newRow("denormal") << 5e-324 << QByteArray("5e-324");
    QTest::newRow("2^60, integral") << 1152921504606846976.0 << QByteArray("1152921504606847000");
    QTest::newRow("1e19, below 2^64") << 1e19 << QByteArray("10000000000000000000");
    QTest::newRow("2^64") << 18446744073709551616.0 << QByteArray("18446744073709552000");
    QTest::newRow("1e20") << 1e20 << QByteArray("1e+20");
    QTest::newRow("long digits at 1e20") << 1.2345678901234567e20 << QByteArray("123456789012345670000");
    QTest::newRow("shorter as exponent") << 1.715357531460081e21 << QByteArray("1.715357531460081e+21");
    QTest::newRow("equal length stays decimal") << 1.234567890123456e20 << QByteArray("123456789012345600000");
    QTest::newRow("1e300") << 1e300 << QByteArray("1e+300");
    QTest::newRow("infinity") << inf << QByteArray("null");
    QTest::newRow("minus infinity") << -inf << QByteArray("null");
    QTest::newRow("nan") << std::nan("") << QByteArray("null");
}

void tst_HovHistMessage::numberAsQtWritesIt()
{
    QFETCH(double, value);
    QFETCH(QByteArray, expected);
    QCOMPARE(qtNumber(value), expected); // the table describes Qt's writer
    QCOMPARE(ownNumber(value), expected);
}

void tst_HovHistMessage::randomNumbersAsQtWritesThem()
{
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
    }
    QVERIFY(checked > 0);
}

void tst_HovHistMessage::messageAsQtWritesIt_data()
{
    QTest::addColumn<HovDevHists>("hists");
    QTest::addColumn<Titles>("titles");

    QTest::newRow("no histograms") << HovDevHists() << QMap<int, QString>();

    HovHist one;
    one.plot = {{0, 1000}, {0.001, 0}, {0.002, 3000}, {0.003, 0}, {0.0035, 0}};
    one.time = {{0.008, 12}, {0.00815, 0.1}};
    one.gateCnt = 7;
    one.curGateTime = 0.003;
    one.sliceTime = 0.001;
    QTest::newRow("one histogram, no title") << HovDevHists{{0, one}} << QMap<int, QString>();
    QTest::newRow("title") << HovDevHists{{3, one}} << QMap<int, QString>{{3, "Beam \"left\"\n\\ é"}};
    QTest::newRow("empty title left out") << HovDevHists{{3, one}} << QMap<int, QString>{{3, ""}};

    HovDevHists sixteen;
    QMap<int, QString> someTitles;
    for (int id = 0; id < 16; ++id) {
        HovHist hist = one;
        hist.gateCnt = -id;
        sixteen.insert(id, hist);
        if (id % 3 == 0)
            someTitles.insert(id, QStringLiteral("h%1").arg(id));
    }
    QTest::newRow("sixteen, keys in text order") << sixteen << someTitles;
    HovHist empty;
    QTest::newRow("empty curves") << HovDevHists{{2, empty}, {-1, empty}} << QMap<int, QString>();
}

void tst_HovHistMessage::messageAsQtWritesIt()
{
    QFETCH(HovDevHists, hists);
    QFETCH(Titles, titles);
    const quint32 now = 1718000000;
    QCOMPARE(hovHistsMessage(hists, titles, now), qtMessage(hists, titles, now));
}

QTEST_GUILESS_MAIN(tst_HovHistMessage)
#include "tst_HovHistMessage.moc"
