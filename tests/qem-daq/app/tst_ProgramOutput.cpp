// What the programs print, as a newcomer sees it: log lines (level, time, source file), errors of
// the command line without any display, and the help. The real binaries under QProcess.

#include "IsolatedEnvironment.h"
#include "ProgramProcess.h"

#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

namespace {

struct Output
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Started as from a text console: no display of any kind.
Output runWithoutDisplay(const QString &program, const QStringList &arguments)
{
    QTemporaryDir dir;
    QProcessEnvironment env = isolatedEnvironment(dir);
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QLatin1String(name));
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(qEnvironmentVariable("QEM_BIN_DIR") + QLatin1Char('/') + program, arguments);
    Output result;
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
        return result;
    result.exitCode = process.exitCode();
    result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.err = QString::fromLocal8Bit(process.readAllStandardError());
    return result;
}

void addPrograms()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<int>("kind");
    QTest::newRow("qem-ovik2") << "qem-ovik2" << 28;
    QTest::newRow("qem-hov16ve") << "qem-hov16ve" << 18;
    QTest::newRow("qem-kivra") << "qem-kivra" << 1;
    QTest::newRow("qem-yit-kib") << "qem-yit-kib" << 29;
    QTest::newRow("qem-wox-kib") << "qem-wox-kib" << 17;
    QTest::newRow("qem-wox-gix") << "qem-wox-gix" << 16;
}

} // namespace

class tst_ProgramOutput : public QObject
{
    Q_OBJECT

private slots:
    void logLines_data();
    void logLines();
    void commandLineErrorsWithoutDisplay_data();
    void commandLineErrorsWithoutDisplay();
    void helpNamesProgramAndPort_data();
    void helpNamesProgramAndPort();
};

void tst_ProgramOutput::logLines_data()
{
    QTest::addColumn<bool>("verbose");
    QTest::newRow("default: info and above") << false;
    QTest::newRow("--verbose: debug as well") << true;
}

void tst_ProgramOutput::logLines()
{
    QFETCH(bool, verbose);
    ProgramProcess program(QStringLiteral("qem-hov16ve"));
    program.setVerbose(verbose);
    QVERIFY(program.start({"--no-gui", "--simulate", "1"}));
    QVERIFY2(program.waitForLog(QRegularExpression(QStringLiteral("-> Ready"))).hasMatch(), qPrintable(program.log()));
    QCOMPARE(program.endCleanly(), QString());

    // <ISO time with offset> <level> [<category>] <file>:<line> <function>: <text>
    static const QRegularExpression line(QStringLiteral(
        R"(^(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(?:Z|[+-]\d\d:\d\d)) (debug|info|warning|critical) \[[^\]]+\] (\S+):\d+ )"));
    int logLines = 0;
    int debugLines = 0;
    int infoLines = 0;
    const QStringList lines = program.log().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &text : lines) {
        const QRegularExpressionMatch match = line.match(text);
        if (!match.hasMatch())
            continue; // a message of several lines, or a program's own print
        ++logLines;
        const QString file = match.captured(3);
        // A path inside the source tree, never where the tree was built.
        QVERIFY2(file == QLatin1String("unknown") || (!file.startsWith(QLatin1Char('/')) && !file.startsWith(QLatin1String(".."))),
                 qPrintable(text));
        debugLines += match.captured(2) == QLatin1String("debug");
        infoLines += match.captured(2) == QLatin1String("info");
    }
    QVERIFY(infoLines > 0);
    QVERIFY(logLines > lines.size() / 2);
    QVERIFY(program.log().contains(QStringLiteral(" libs/qem-daq/qem-daq/rc/RemoteControlServer.cpp:")));
    if (verbose)
        QVERIFY(debugLines > 0);
    else
        QCOMPARE(debugLines, 0);
}

void tst_ProgramOutput::commandLineErrorsWithoutDisplay_data()
{
    addPrograms();
}

void tst_ProgramOutput::commandLineErrorsWithoutDisplay()
{
    QFETCH(QString, program);
    // A bad value is reported as such, not as a missing display.
    Output bad = runWithoutDisplay(program, {"--rc-port", "x12"});
    QVERIFY2(bad.exitCode == 2, qPrintable(bad.err));
    QVERIFY2(bad.err.startsWith(program + QStringLiteral(": invalid value 'x12' for --rc-port: 'x12' is not a decimal port number")),
             qPrintable(bad.err));
    bad = runWithoutDisplay(program, {"--rc-port", "65536"});
    QVERIFY2(bad.exitCode == 2, qPrintable(bad.err));
    QVERIFY2(bad.err.contains(QStringLiteral("port 65536 is outside 0..65535")), qPrintable(bad.err));
    // Good values and a window wanted: what to do instead.
    const Output window = runWithoutDisplay(program, {"--simulate", "1"});
    QVERIFY2(window.exitCode == 2, qPrintable(window.err));
    QVERIFY2(window.err.contains(program + QStringLiteral(": cannot open a display; use --no-gui")), qPrintable(window.err));
    QVERIFY2(!window.err.contains(QStringLiteral("Reinstalling")), qPrintable(window.err));
}

void tst_ProgramOutput::helpNamesProgramAndPort_data()
{
    addPrograms();
}

void tst_ProgramOutput::helpNamesProgramAndPort()
{
    QFETCH(QString, program);
    QFETCH(int, kind);
    const Output help = runWithoutDisplay(program, {"--help"});
    QCOMPARE(help.exitCode, 0);
    QVERIFY2(help.out.startsWith(QStringLiteral("Usage: %1 [options]").arg(program)), qPrintable(help.out));
    QVERIFY2(help.out.contains(QStringLiteral("(default %1;").arg(33000 + kind)), qPrintable(help.out));
    QVERIFY2(help.out.contains(QStringLiteral("--verbose")), qPrintable(help.out));
}

QTEST_GUILESS_MAIN(tst_ProgramOutput)
#include "tst_ProgramOutput.moc"
