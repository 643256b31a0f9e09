#include <qem-daq/app/Logging.h>

#include <QtTest>

class tst_Logging : public QObject
{
    Q_OBJECT

private slots:
    void lineCarriesTimeLevelCategoryPlaceAndFunction_data();
    void lineCarriesTimeLevelCategoryPlaceAndFunction();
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
    const QMessageLogContext context("HovCore.cpp", 42, "void HovCore::setConfig()", "qem.appcore");
    const QString line = qFormatLogMessage(QtMsgType(type), context, QStringLiteral("[%1] text").arg(7));
    const QRegularExpression expected(QStringLiteral(
        R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} %1 \[qem\.appcore\] HovCore\.cpp:42 HovCore::setConfig: \[7\] text$)")
                                          .arg(level));
    QVERIFY2(expected.match(line).hasMatch(), qPrintable(line));
}

QTEST_APPLESS_MAIN(tst_Logging)
#include "tst_Logging.moc"
