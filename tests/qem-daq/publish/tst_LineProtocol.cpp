// One metric point in line protocol: escaping, value kinds and the points that cannot be written.

#include <qem-daq/publish/LineProtocol.h>

#include <QtTest>

#include <limits>

using Fields = QMap<QString, QVariant>;
using Tags = QMap<QString, QString>;
// The aliases are needed: the comma in QMap<QString, QVariant> would split the macro's argument.
// The declarations let both maps serve as test data columns.
Q_DECLARE_METATYPE(Fields)
Q_DECLARE_METATYPE(Tags)

class tst_LineProtocol : public QObject
{
    Q_OBJECT

private slots:
    void point_data();
    void point();
};

void tst_LineProtocol::point_data()
{
    QTest::addColumn<QString>("measurement");
    QTest::addColumn<Fields>("fields");
    QTest::addColumn<Tags>("tags");
    QTest::addColumn<QByteArray>("expected"); // empty: refused
    QTest::addColumn<QString>("errorPart");

    // Integers carry the suffix i. The fields come out in the key order of QMap, so
    // activeGateCnt.0 precedes fullGateCnt.0 although it is listed second. The serial is a text
    // and keeps its leading zeros.
    QTest::newRow("counts") << "daq.hov.counts" << Fields{{"fullGateCnt.0", 12u}, {"activeGateCnt.0", 7u}}
                            << Tags{{"serial", "00001234"}}
                            << QByteArray("daq.hov.counts,serial=00001234 activeGateCnt.0=7i,fullGateCnt.0=12i 99\n")
                            << "";
    // In the measurement '=' stays as it is; tag and field keys escape it as well.
    QTest::newRow("measurement escapes comma and space")
        << "my meas,x=y" << Fields{{"v", 1}} << Tags{} << QByteArray("my\\ meas\\,x=y v=1i 99\n") << "";
    QTest::newRow("tag escapes comma, equals, space")
        << "m" << Fields{{"v", 1}} << Tags{{"a b", "c,d=e"}} << QByteArray("m,a\\ b=c\\,d\\=e v=1i 99\n") << "";
    QTest::newRow("field key escapes") << "m" << Fields{{"k=1,2 3", true}} << Tags{}
                                       << QByteArray("m k\\=1\\,2\\ 3=true 99\n") << "";
    // Inside the quotes only the quote and the backslash are escaped; comma, '=' and space need
    // nothing there.
    QTest::newRow("string value quoted") << "m" << Fields{{"s", QString("say \"hi\" \\ ok, = ")}} << Tags{}
                                         << QByteArray("m s=\"say \\\"hi\\\" \\\\ ok, = \" 99\n") << "";
    QTest::newRow("tags sorted by key") << "m" << Fields{{"v", 1}} << Tags{{"b", "2"}, {"a", "1"}}
                                        << QByteArray("m,a=1,b=2 v=1i 99\n") << "";
    // Line protocol has no empty tag values, so the tag is dropped and the point is still written.
    QTest::newRow("empty tag left out") << "m" << Fields{{"v", 1}} << Tags{{"a", ""}, {"b", "2"}}
                                        << QByteArray("m,b=2 v=1i 99\n") << "";
    QTest::newRow("booleans") << "m" << Fields{{"f", false}, {"t", true}} << Tags{}
                              << QByteArray("m f=false,t=true 99\n") << "";
    // The lowest value is written as a subtraction because 9223372036854775808 does not fit a
    // signed 64-bit literal. An unsigned value passes up to the signed maximum; one more is
    // refused further down.
    QTest::newRow("negative and 64-bit integers")
        << "m" << Fields{{"a", qint64(-9223372036854775807LL - 1)}, {"b", quint64(9223372036854775807ULL)}} << Tags{}
        << QByteArray("m a=-9223372036854775808i,b=9223372036854775807i 99\n") << "";
    // 3.0 is written as 3 without the suffix i, so it remains a float. 0.1f is widened to double
    // first, which brings out the digits of its rounding.
    QTest::newRow("floats") << "m" << Fields{{"a", 1.5}, {"b", 3.0}, {"c", 1e20}, {"d", 0.1f}} << Tags{}
                            << QByteArray("m a=1.5,b=3,c=1e+20,d=0.10000000149011612 99\n") << "";
    QTest::newRow("utf-8") << "temp°" << Fields{{"v", QString("ä")}} << Tags{{"ort", "süd"}}
                           << QString("temp°,ort=süd v=\"ä\" 99\n").toUtf8() << "";

    QTest::newRow("no measurement") << "" << Fields{{"v", 1}} << Tags{} << QByteArray() << "measurement";
    QTest::newRow("no field") << "daq.hov.counts" << Fields{} << Tags{{"serial", "1"}} << QByteArray()
                              << "at least one field";
    QTest::newRow("empty field key") << "m" << Fields{{"", 1}} << Tags{} << QByteArray() << "empty field name";
    QTest::newRow("unsigned beyond int64") << "m" << Fields{{"v", quint64(9223372036854775808ULL)}} << Tags{}
                                           << QByteArray() << "beyond";
    // Line protocol cannot express NaN or infinity, so the whole point is refused.
    QTest::newRow("nan") << "m" << Fields{{"v", std::numeric_limits<double>::quiet_NaN()}} << Tags{} << QByteArray()
                         << "non-finite";
    QTest::newRow("infinity") << "m" << Fields{{"v", std::numeric_limits<double>::infinity()}} << Tags{}
                              << QByteArray() << "non-finite";
    QTest::newRow("newline in measurement") << "m\nx" << Fields{{"v", 1}} << Tags{} << QByteArray() << "newline";
    QTest::newRow("newline in tag value") << "m" << Fields{{"v", 1}} << Tags{{"t", "a\nb"}} << QByteArray()
                                          << "newline";
    // Quoting does not help: a line break is refused in string values too, as points are separated
    // by lines.
    QTest::newRow("newline in string value") << "m" << Fields{{"v", QString("a\r\nb")}} << Tags{} << QByteArray()
                                             << "newline";
}

void tst_LineProtocol::point()
{
    QFETCH(QString, measurement);
    QFETCH(Fields, fields);
    QFETCH(Tags, tags);
    // A local copy, which the last check edits in place by cutting out the time stamp; anything
    // that needs the full line must come before it.
    QFETCH(QByteArray, expected);
    QFETCH(QString, errorPart);

    QString error;
    const QByteArray line = lineProtocolPoint(measurement, fields, tags, qint64(99), &error);
    // Covers refusals as well: they return an empty array, which is what `expected` holds in those
    // rows.
    QCOMPARE(line, expected);
    if (expected.isEmpty())
        QVERIFY2(error.contains(errorPart), qPrintable(error));
    else
        QVERIFY(error.isEmpty());

    // Without a time stamp the line ends after the fields.
    if (!expected.isEmpty())
        QCOMPARE(lineProtocolPoint(measurement, fields, tags, std::nullopt), expected.replace(" 99\n", "\n"));
}

QTEST_GUILESS_MAIN(tst_LineProtocol)
#include "tst_LineProtocol.moc"
