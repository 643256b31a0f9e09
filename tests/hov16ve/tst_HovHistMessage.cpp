// The histogram message is written directly for speed; it must stay byte for byte what Qt's own
// JSON writer makes of the same document: keys, their order, numbers and strings.

#include "HovHistMessage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>


namespace {

// The array keeps the order of the points, so the order in the curve is part of the comparison.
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
    // QJsonObject sorts its keys, so the order of the inserts here does not matter. The expected
    // text has ch, curGateTime, gateCnt, plot, sliceTime, time, title, and cur_time before
    // hov_hists.
    QJsonObject histsJson;
    for (auto it = hists.cbegin(); it != hists.cend(); ++it) {
        QJsonObject hist{{"ch", it.key()},
                         {"gateCnt", it.value().gateCnt},
                         {"curGateTime", it.value().curGateTime},
                         {"sliceTime", it.value().sliceTime},
                         {"plot", pointsJson(it.value().plot)},
                         {"time", pointsJson(it.value().time)}};
        // An id missing from the map yields an empty string, so a missing title and an empty one
        // both leave the key out.
        const QString title = titles.value(it.key());
        if (!title.isEmpty())
            hist.insert("title", title);
        histsJson.insert(QString::number(it.key()), hist);
    }
    // QJsonValue has no constructor for quint32; qint64 holds its whole range without a change of
    // sign.
    const QJsonObject message{{"hov_hists", histsJson}, {"cur_time", qint64(curTime)}};
    return QJsonDocument(message).toJson(QJsonDocument::Compact);
}

using Titles = QMap<int, QString>;

} // namespace

class tst_HovHistMessage : public QObject
{
    Q_OBJECT

private slots:
    void messageAsQtWritesIt_data();
    void messageAsQtWritesIt();
};

void tst_HovHistMessage::messageAsQtWritesIt_data()
{
    QTest::addColumn<HovDevHists>("hists");
    QTest::addColumn<Titles>("titles");

    QTest::newRow("no histograms") << HovDevHists() << QMap<int, QString>();

    HovHist one;
    // Whole numbers and short fractions are mixed, because the two take different forms in the
    // text, such as 3000 and 0.0035.
    one.plot = {{0, 1000}, {0.001, 0}, {0.002, 3000}, {0.003, 0}, {0.0035, 0}};
    one.time = {{0.008, 12}, {0.00815, 0.1}};
    one.gateCnt = 7;
    one.curGateTime = 0.003;
    one.sliceTime = 0.001;
    QTest::newRow("one histogram, no title") << HovDevHists{{0, one}} << QMap<int, QString>();
    // The quote, line feed and backslash need escaping; the accented letter covers text beyond
    // ASCII.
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
    // As text the keys run 0, 1, 10 to 15, 2 to 9, so a writer that follows the numeric order of
    // the ids fails here.
    QTest::newRow("sixteen, keys in text order") << sixteen << someTitles;
    HovHist empty;
    // Empty curves must still appear as empty arrays. The key -1 sorts before 2, as the minus sign
    // comes before the digits.
    QTest::newRow("empty curves") << HovDevHists{{2, empty}, {-1, empty}} << QMap<int, QString>();
}

void tst_HovHistMessage::messageAsQtWritesIt()
{
    QFETCH(HovDevHists, hists);
    QFETCH(Titles, titles);
    // Ten digits show up a writer that rounds to a few significant digits or switches to exponent
    // form.
    const quint32 now = 1718000000;
    QCOMPARE(hovHistsMessage(hists, titles, now), qtMessage(hists, titles, now));
}

QTEST_GUILESS_MAIN(tst_HovHistMessage)
#include "tst_HovHistMessage.moc"
