// Every program, as a whole process without a window, reaches Ready with each of its simulated boards
// configured: on a fresh store, where the boards join from discovery, and again after a clean exit
// on the store that start left, where they come from the stored configuration.

#include "ProgramProcess.h"

#include <QRegularExpression>
#include <QSet>
#include <QtTest>

#include <csignal>

namespace {

// The boards that reported a complete configuration write in a log.
QSet<QString> configuredBoards(const QString &log)
{
    static const QRegularExpression written(QStringLiteral("\\[([^\\]]+)\\] Configuration -?\\d+ written"));
    QSet<QString> boards;
    for (auto it = written.globalMatch(log); it.hasNext();)
        boards.insert(it.next().captured(1));
    return boards;
}

} // namespace

class tst_StartupReady : public QObject
{
    Q_OBJECT

private slots:
    void bothStartsReachReadyConfigured_data();
    void bothStartsReachReadyConfigured();

private:
    static bool reachesReadyConfigured(ProgramProcess &program, int boards);
};

void tst_StartupReady::bothStartsReachReadyConfigured_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("simulate");
    QTest::addColumn<int>("boards");
    QTest::newRow("qem-ovik2") << "qem-ovik2" << "2" << 2;
    QTest::newRow("qem-hov16ve") << "qem-hov16ve" << "1" << 1;
    QTest::newRow("qem-kivra") << "qem-kivra" << "4" << 4;
    QTest::newRow("qem-yit-kib") << "qem-yit-kib" << "1" << 1;
    QTest::newRow("qem-wox-kib") << "qem-wox-kib" << "1" << 1;
    QTest::newRow("qem-wox-gix, both kinds") << "qem-wox-gix" << "2" << 2;
}

bool tst_StartupReady::reachesReadyConfigured(ProgramProcess &program, int boards)
{
    const QRegularExpression ready(QStringLiteral("-> (Ready|Error)"));
    const QRegularExpressionMatch state = program.waitForLog(ready);
    if (!state.hasMatch() || state.captured(1) != QLatin1String("Ready"))
        return false;
    return QTest::qWaitFor([&] { return configuredBoards(program.log()).size() == boards; }, 10000);
}

void tst_StartupReady::bothStartsReachReadyConfigured()
{
    QFETCH(QString, program);
    QFETCH(QString, simulate);
    QFETCH(int, boards);
    ProgramProcess process(program);
    if (!QFile::exists(process.programPath()))
        QSKIP(qPrintable(program + QStringLiteral(" is not built")));
    const QStringList arguments{QStringLiteral("--no-gui"), QStringLiteral("--simulate"), simulate};

    QVERIFY2(process.start(arguments), qPrintable(process.log()));
    QVERIFY2(reachesReadyConfigured(process, boards), qPrintable(process.log()));
    QVERIFY(process.log().contains(QLatin1String("Discovered board joins the device list")));
    QVERIFY(process.endWith(SIGTERM));

    QVERIFY2(process.start(arguments), qPrintable(process.log()));
    QVERIFY2(reachesReadyConfigured(process, boards), qPrintable(process.log()));
    // The boards came from the store, not from discovery.
    QVERIFY2(!process.log().contains(QLatin1String("Discovered board joins the device list")), qPrintable(process.log()));
    QVERIFY2(!process.log().contains(QLatin1String("(key -1)")), qPrintable(process.log()));
}

QTEST_GUILESS_MAIN(tst_StartupReady)
#include "tst_StartupReady.moc"
