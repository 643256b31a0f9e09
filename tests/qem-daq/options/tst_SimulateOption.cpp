/*
 * Checks how the text of --simulate becomes a list of boards, each a kind and a serial number. A
 * text is either a count, for which the boards are made up from the kinds passed in, or a list of
 * KIND:SERIAL pairs in hex. The data rows use the overload with a single kind, and the last test
 * uses the one with a list of kinds. A refused text gives no list and an error that starts with
 * the option's name.
 */
#include <qem-daq/options/SimulateOption.h>

#include <QtTest>

class tst_SimulateOption : public QObject
{
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void countTakesTheKindsInTurn();
};

void tst_SimulateOption::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("firstKind");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QList<DeviceIndex>>("boards");

    const QList<DeviceIndex> none;
    QTest::newRow("one") << "1" << 0xD8 << true << QList<DeviceIndex>{{0xD8, 1}};
    QTest::newRow("three") << "3" << 0xE6 << true << QList<DeviceIndex>{{0xE6, 1}, {0xE6, 2}, {0xE6, 3}};
    QTest::newRow("spaces around") << " 2 " << 0xD8 << true << QList<DeviceIndex>{{0xD8, 1}, {0xD8, 2}};
    QTest::newRow("zero") << "0" << 0xD8 << false << none;
    // One above the highest count, 64.
    QTest::newRow("too many") << "65" << 0xD8 << false << none;
    // Kind 0 stands for no kind, so a count has nothing to make boards from.
    QTest::newRow("count without kind") << "2" << 0 << false << none;
    QTest::newRow("pairs") << "D8:1A2B,d8:1a2c" << 0xD8 << true << QList<DeviceIndex>{{0xD8, 0x1A2B}, {0xD8, 0x1A2C}};
    // Pairs name their own kinds: E4 is accepted although the kind passed in is E5.
    QTest::newRow("other kinds") << "E4:1, E5:2" << 0xE5 << true << QList<DeviceIndex>{{0xE4, 1}, {0xE5, 2}};
    QTest::newRow("64-bit serial") << "D0:FFFFFFFFFFFFFFFF" << 0xD0 << true
                                   << QList<DeviceIndex>{{0xD0, 0xFFFFFFFFFFFFFFFFull}};
    // Seventeen digits exceed 64 bits and are refused, not cut to the sixteen of the row above.
    QTest::newRow("serial too long") << "D0:1FFFFFFFFFFFFFFFF" << 0xD0 << false << none;
    // Cutting 1D8 to two digits would wrongly give the valid kind D8.
    QTest::newRow("kind too long") << "1D8:1" << 0xD8 << false << none;
    QTest::newRow("zero serial") << "D8:0" << 0xD8 << false << none;
    QTest::newRow("zero kind") << "0:5" << 0xD8 << false << none;
    QTest::newRow("duplicate") << "D8:1,D8:1" << 0xD8 << false << none;
    QTest::newRow("not hex") << "D8:XYZ" << 0xD8 << false << none;
    QTest::newRow("empty item") << "D8:1," << 0xD8 << false << none;
    QTest::newRow("empty") << "" << 0xD8 << false << none;
    QTest::newRow("negative") << "-1" << 0xD8 << false << none;
}

void tst_SimulateOption::parse()
{
    QFETCH(QString, text);
    QFETCH(int, firstKind);
    QFETCH(bool, accepted);
    QFETCH(QList<DeviceIndex>, boards);

    QString error;
    const std::optional<QList<DeviceIndex>> parsed = parseSimulateOption(text, DeviceId(firstKind), &error);
    QCOMPARE(parsed.has_value(), accepted);
    if (accepted) {
        QCOMPARE(*parsed, boards);
        QVERIFY(error.isEmpty());
    } else {
        QVERIFY(!error.isEmpty());
        QVERIFY(error.startsWith(QLatin1String("--simulate")));
    }
}


void tst_SimulateOption::countTakesTheKindsInTurn()
{
    QString error;
    // Kinds alternate, but the serial runs on over all boards: E4 gets 1, E5 gets 2, and E4 comes
    // round again with 3, not with a second count of its own.
    QCOMPARE(parseSimulateOption(QStringLiteral("3"), QList<DeviceId>{0xE4, 0xE5}, &error),
             std::optional<QList<DeviceIndex>>(QList<DeviceIndex>{{0xE4, 1}, {0xE5, 2}, {0xE4, 3}}));
    QCOMPARE(parseSimulateOption(QStringLiteral("E5:7"), QList<DeviceId>{0xE4, 0xE5}, &error),
             std::optional<QList<DeviceIndex>>(QList<DeviceIndex>{{0xE5, 7}}));
    // With no kinds to take in turn, a count is refused.
    QVERIFY(!parseSimulateOption(QStringLiteral("2"), QList<DeviceId>{}, &error));
    QVERIFY(error.startsWith(QLatin1String("--simulate")));
}

QTEST_APPLESS_MAIN(tst_SimulateOption)
#include "tst_SimulateOption.moc"
