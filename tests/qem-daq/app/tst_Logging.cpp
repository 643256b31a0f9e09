/*
 * Checks the log line and the debug switch from outside, through the functions of qem::logging. A
 * message goes through formatLine(), which must yield time, level, category, shortened file path,
 * line, function and text in that order; the path and time parts are also tested alone through
 * sourcePath() and timeStamp(). The debug switch is state of the whole process, so the last test
 * turns it off again.
 */
#include <qem-daq/app/Logging.h>

#include <QLoggingCategory>
#include <QTimeZone>
#include <QtTest>

class tst_Logging : public QObject
{
    Q_OBJECT

private slots:
    void lineCarriesTimeLevelCategoryPlaceAndFunction_data();
    void lineCarriesTimeLevelCategoryPlaceAndFunction();
    void fileIsItsPathInTheSourceTree_data();
    void fileIsItsPathInTheSourceTree();
    void timeIsIsoWithOffset();
    void debugOnlyWhenVerbose();
};

void tst_Logging::lineCarriesTimeLevelCategoryPlaceAndFunction_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("level");
    QTest::newRow("debug") << int(QtDebugMsg) << "debug";
    QTest::newRow("info") << int(QtInfoMsg) << "info";
    QTest::newRow("warning") << int(QtWarningMsg) << "warning";
    QTest::newRow("critical") << int(QtCriticalMsg) << "critical";
}

void tst_Logging::lineCarriesTimeLevelCategoryPlaceAndFunction()
{
    QFETCH(int, type);
    QFETCH(QString, level);
    qem::logging::setupLogging();
    // This file, as the compiler named it to the code that logs.
    const QMessageLogContext context(__FILE__, 42, "void HovCore::setConfig()", "qem.appcore");
    const QString line = qem::logging::formatLine(QtMsgType(type), context, QStringLiteral("[%1] text").arg(7));
    // %1 takes the level of the row. The signature "void HovCore::setConfig()" must come out as
    // HovCore::setConfig, without return type and parentheses.
    const QRegularExpression expected(
        QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d) %1 \[qem\.appcore\] )"
                       R"(tests/qem-daq/app/tst_Logging\.cpp:42 HovCore::setConfig: \[7\] text$)")
            .arg(level));
    QVERIFY2(expected.match(line).hasMatch(), qPrintable(line));
}

void tst_Logging::fileIsItsPathInTheSourceTree_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("expected");
    QTest::newRow("absolute") << "/src/qem/hov16ve/HovCore.cpp" << "hov16ve/HovCore.cpp";
    // A relative name counts from the build folder: ../hov16ve from /src/qem/build is
    // /src/qem/hov16ve.
    QTest::newRow("relative to the build") << "../hov16ve/HovCore.cpp" << "hov16ve/HovCore.cpp";
    QTest::newRow("generated in the build") << "hov16ve/moc_HovCore.cpp" << "build/hov16ve/moc_HovCore.cpp";
    QTest::newRow("outside the tree") << "/usr/include/qt5/QtCore/qstring.h" << "/usr/include/qt5/QtCore/qstring.h";
    // /src/qem-old begins with the same characters as /src/qem, so comparing plain prefixes
    // without the slash would wrongly shorten this path.
    QTest::newRow("same prefix, other tree") << "/src/qem-old/HovCore.cpp" << "/src/qem-old/HovCore.cpp";
}

void tst_Logging::fileIsItsPathInTheSourceTree()
{
    QFETCH(QString, file);
    QFETCH(QString, expected);
    QCOMPARE(qem::logging::sourcePath(file, QStringLiteral("/src/qem"), QStringLiteral("/src/qem/build")), expected);
}

void tst_Logging::timeIsIsoWithOffset()
{
    // The same moment in UTC and two hours east of it: the offset says which local time it was.
    const QDateTime utc(QDate(2024, 5, 1), QTime(10, 0, 0, 123), Qt::UTC);
    const QString stamp = qem::logging::timeStamp(utc);
    const QDateTime back = QDateTime::fromString(stamp, Qt::ISODateWithMs);
    QVERIFY2(back.isValid(), qPrintable(stamp));
    QCOMPARE(back.toUTC(), utc);
    // A stamp without offset would be read back as local time and still match on a machine set to
    // UTC, so the suffix is checked separately.
    QVERIFY2(QRegularExpression(QStringLiteral(R"((Z|[+-]\d\d:\d\d)$)")).match(stamp).hasMatch(), qPrintable(stamp));
}

void tst_Logging::debugOnlyWhenVerbose()
{
    // Created before setupLogging() and kept throughout, so the test also shows that both calls
    // reach categories that already exist.
    QLoggingCategory category("qem.test");
    qem::logging::setupLogging();
    QVERIFY(!category.isDebugEnabled());
    QVERIFY(category.isInfoEnabled());
    QVERIFY(!QLoggingCategory::defaultCategory()->isDebugEnabled());
    qem::logging::setVerbose(true);
    QVERIFY(category.isDebugEnabled());
    QVERIFY(QLoggingCategory::defaultCategory()->isDebugEnabled());
    // Qt's own debug lines stay off.
    QVERIFY(!QLoggingCategory("qt.qpa.xcb").isDebugEnabled());
    qem::logging::setVerbose(false);
    QVERIFY(!category.isDebugEnabled());
}

QTEST_APPLESS_MAIN(tst_Logging)
#include "tst_Logging.moc"
