// A time in nanoseconds as text in the largest unit in which it is whole, up to the largest values.

#include <qem-daq/gui/common/hrTime.h>

#include <QLocale>
#include <QtTest>

class tst_hrTime : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void text_data();
    void text();
};

void tst_hrTime::text_data()
{
    QTest::addColumn<quint64>("ns");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << quint64(0) << "0s";
    QTest::newRow("8") << quint64(8) << "8ns";
    QTest::newRow("400") << quint64(400) << "400ns";
    QTest::newRow("1500") << quint64(1500) << "1,500ns";
    QTest::newRow("1000") << quint64(1000) << "1us";
    QTest::newRow("16 thousand") << quint64(16000) << "16us";
    QTest::newRow("2 million") << quint64(2000000) << "2ms";
    QTest::newRow("1 million and 1 thousand") << quint64(1001000) << "1,001us";
    QTest::newRow("4 thousand million") << quint64(4000000000) << "4s";
    QTest::newRow("32-bit limit") << quint64(4294967295u) << "4,294,967,295ns";
    QTest::newRow("thousands of seconds stay seconds") << quint64(3600000000000) << "3,600s";
    // 8 ns ticks that 32 bits hold: no longer cut to 32 bits of nanoseconds.
    QTest::newRow("largest period in ticks x 8") << quint64(2147483647) * 8 << "17,179,869,176ns";
    QTest::newRow("largest 32-bit tick count x 8") << quint64(4294967295u) * 8 << "34,359,738,360ns";
    QTest::newRow("2^29 ticks x 8") << (quint64(1) << 29) * 8 << "4,294,967,296ns";
    QTest::newRow("1,000,000 ticks x 8") << quint64(1000000) * 8 << "8ms";
}

void tst_hrTime::text()
{
    QFETCH(quint64, ns);
    QFETCH(QString, text);
    QCOMPARE(hrTime(ns), text);
}

QTEST_GUILESS_MAIN(tst_hrTime)
#include "tst_hrTime.moc"
