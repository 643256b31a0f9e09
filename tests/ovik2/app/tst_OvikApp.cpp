// The application object's own option: "telnetRcPort" with a port number.

#include "OvikApp.h"

#include <QCoreApplication>
#include <QFile>
#include <QtTest>

#include <vector>

class TestOvikApp : public QObject
{
    Q_OBJECT

private slots:
    void parsePort_data();
    void parsePort();
    void optionSetsThePort();
};

void TestOvikApp::parsePort_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("port"); // -1: refused

    QTest::newRow("decimal") << "4444" << 4444;
    QTest::newRow("lowest") << "1" << 1;
    QTest::newRow("highest") << "65535" << 65535;
    QTest::newRow("leading zeros") << "0080" << 80;
    QTest::newRow("zero") << "0" << -1;
    // Cut to 16 bits, 65536 would become 0, so the range has to be checked before the value is
    // narrowed.
    QTest::newRow("above 16 bits") << "65536" << -1;
    QTest::newRow("above 32 bits") << "4294967296" << -1;
    QTest::newRow("x12") << "x12" << -1;
    QTest::newRow("minus one") << "-1" << -1;
    // Text with a sign is refused even where the number itself would be in range.
    QTest::newRow("plus sign") << "+80" << -1;
    QTest::newRow("blank inside") << "80 80" << -1;
    QTest::newRow("empty") << "" << -1;
}

void TestOvikApp::parsePort()
{
    QFETCH(QString, text);
    QFETCH(int, port);
    const std::optional<quint16> parsed = parseTelnetRcPort(text);
    if (port < 0) {
        QVERIFY(!parsed);
    } else {
        // The check comes first because a failing QVERIFY leaves the test, and reading an empty
        // optional is undefined.
        QVERIFY(parsed);
        QCOMPARE(int(*parsed), port);
    }
}

void TestOvikApp::optionSetsThePort()
{
    // The application object owns the one QCoreApplication of this process.
    std::vector<QByteArray> args = {"qem-ovik2", "--no-gui", "--telnetRcPort", "4444"};
    std::vector<char *> argv;
    for (QByteArray &arg : args)
        argv.push_back(arg.data());
    // As for main(), the array ends with a null pointer that argc does not count.
    argv.push_back(nullptr);
    // QCoreApplication needs argc and argv to stay valid for its whole life, so they and the
    // strings are declared before the app and destroyed after it.
    int argc = int(args.size());
    OvikApp app(argc, argv.data());
    // Construction alone leaves the port unset; the option takes effect in init().
    QVERIFY(!app.telnetRcPortSet);
    QCOMPARE(app.telnetRcPort, 0u);
    app.init();
    QVERIFY(app.telnetRcPortSet);
    QCOMPARE(app.telnetRcPort, 4444u);
    QVERIFY(app.isNoGui());
    QCOMPARE(app.telnetRcPortOption.description(), QStringLiteral("Set port number for Zelvane's RemoteControl"));
    // The splash picture is compiled in.
    QVERIFY(QFile::exists(QStringLiteral(":/icons/ovik2-splash.png")));
}

QTEST_APPLESS_MAIN(TestOvikApp)
#include "tst_OvikApp.moc"
