// The naming rule of stored configurations.

#include <qem-daq/options/ConfigNameCheck.h>

#include <QtTest>

// rule() looks only at whether configNameError() returns an empty text, so its wording may change
// freely; printable() pins the exact output of printableName().
class tst_ConfigNameCheck : public QObject
{
    Q_OBJECT

private slots:
    void rule_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("plain") << QStringLiteral("default") << true;
        QTest::newRow("spaces and punctuation") << QStringLiteral("run 5 (beam, 'hi')") << true;
        QTest::newRow("unicode") << QStringLiteral("\u00c9t\u00e9 \u03a9") << true;
        // This row and the next mark the limit: 64 characters pass, 65 fail.
        QTest::newRow("64") << QString(64, QLatin1Char('x')) << true;
        QTest::newRow("65") << QString(65, QLatin1Char('x')) << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("slash") << QStringLiteral("a/b") << false;
        QTest::newRow("plus") << QStringLiteral("+") << false;
        QTest::newRow("hash") << QStringLiteral("#1") << false;
        // A string of one NUL character, not an empty one, so it tests something else than the row
        // "empty".
        QTest::newRow("nul") << QString(QChar(0)) << false;
        QTest::newRow("delete") << QStringLiteral("a\x7f") << false;
        // 0x85 lies above ASCII: a check for codes below 0x20 and 0x7f alone would let it through.
        QTest::newRow("c1 control") << QString(QChar(0x85)) << false;
    }

    void rule()
    {
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        QCOMPARE(configNameError(name).isEmpty(), accepted);
    }

    void printable()
    {
        // A newline (10) turns into the four characters \x0a: two lowercase hex digits, padded
        // with a zero.
        QCOMPARE(printableName(QStringLiteral("a\nb\x1b")), QStringLiteral("a\\x0ab\\x1b"));
        QCOMPARE(printableName(QStringLiteral("plain")), QStringLiteral("plain"));
    }
};

QTEST_GUILESS_MAIN(tst_ConfigNameCheck)
#include "tst_ConfigNameCheck.moc"
