/*
 * Checks the key that identifies a board by device id and serial number together: when it is
 * valid, how it sorts and how it reads as text. The same key serves in QMap, which needs
 * operator<, and in QSet, which needs == and a hash, so these have to agree on what makes two
 * boards different.
 */
#include <lib-common/DeviceIndex.h>

#include <QtTest>

class tst_DeviceIndex : public QObject
{
    Q_OBJECT

private slots:
    void validity_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<quint64>("serial");
        QTest::addColumn<bool>("valid");
        QTest::newRow("null") << 0 << quint64(0) << false;
        QTest::newRow("no serial") << 0xD8 << quint64(0) << false;
        QTest::newRow("no kind") << 0 << quint64(5) << false;
        QTest::newRow("both") << 0xD8 << quint64(5) << true;
    }

    void validity()
    {
        QFETCH(int, kind);
        QFETCH(quint64, serial);
        QTEST(DeviceIndex(DeviceId(kind), serial).isValid(), "valid");
        QVERIFY(DeviceIndex().isNull());
    }

    void sameSerialOtherKindIsAnotherBoard()
    {
        QMap<DeviceIndex, int> map;
        map.insert(DeviceIndex(0xD0, 7), 1);
        map.insert(DeviceIndex(0xD3, 7), 2);
        QCOMPARE(map.size(), 2);
        QVERIFY(DeviceIndex(0xD0, 7) != DeviceIndex(0xD3, 7));
        // The third element repeats the first, so two remain.
        QSet<DeviceIndex> set{DeviceIndex(0xD0, 7), DeviceIndex(0xD3, 7), DeviceIndex(0xD0, 7)};
        QCOMPARE(set.size(), 2);
    }

    void orderIsStrict()
    {
        // The id decides first, then the serial as a number: 9 sorts before 10, which decimal text
        // would reverse.
        const DeviceIndex a(0xD0, 9), b(0xD3, 1), c(0xD0, 10);
        QVERIFY(a < b && !(b < a));
        QVERIFY(a < c && !(c < a));
        QVERIFY(!(a < a));
        // Even the largest serial of 0xD0 sorts before serial 0 of the next id.
        QVERIFY(DeviceIndex(0xD0, ~quint64(0)) < DeviceIndex(0xD1, 0));
    }

    void texts()
    {
        const DeviceIndex index(0xD8, 0x1A2B);
        QCOMPARE(index.getSerialStr(), QStringLiteral("1A2B"));
        QVERIFY(!index.getDeviceIdName().isEmpty());
        // An id without a name of its own falls back to hexadecimal with two digits.
        QCOMPARE(DeviceIndex(0x01, 1).getDeviceIdName(), QStringLiteral("0x01"));
    }

    void enabledMap()
    {
        DeviceIndexEnabledMap map;
        map.insert(DeviceIndex(0xD8, 1), DeviceIndexEnabled(DeviceIndex(0xD8, 1), true));
        map.insert(DeviceIndex(0xD8, 2), DeviceIndexEnabled(DeviceIndex(0xD8, 2), false));
        QCOMPARE(map.getEnabled(), QSet<DeviceIndex>{DeviceIndex(0xD8, 1)});
    }
};

QTEST_GUILESS_MAIN(tst_DeviceIndex)
#include "tst_DeviceIndex.moc"
