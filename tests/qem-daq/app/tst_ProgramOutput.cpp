// What the programs print, as a newcomer sees it: log lines (level, time, source file), errors of
// the command line without any display, and the help. The real binaries under QProcess.

#include "IsolatedEnvironment.h"
#include "ProgramProcess.h"
#include "ReadOnlyPath.h"

#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

namespace {

struct Output
{
    int exitCode = -1;
    QString out;
    QString err;
};

enum class Display { None, Offscreen, Unreachable };

// Started as from a text console (no display of any kind), on the offscreen platform, or with an X
// display named where no server answers.
Output runWith(Display display, const QString &program, const QStringList &arguments)
{
    QTemporaryDir dir;
    QProcessEnvironment env = isolatedEnvironment(dir);
    if (display != Display::Offscreen)
        for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(QLatin1String(name));
    if (display == Display::Unreachable)
        env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":97"));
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

Output runWithoutDisplay(const QString &program, const QStringList &arguments)
{
    return runWith(Display::None, program, arguments);
}

// The folder the help's last line names, where the documents are; empty without that line.
QString documentsFolder(const QString &help)
{
    static const QRegularExpression documents(QStringLiteral("\nDocuments: (\\S+) \\(README.md there lists them\\)\\.\n$"));
    return documents.match(help).captured(1);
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
    void helpAllListsQtOptions_data();
    void helpAllListsQtOptions();
    void unusableDumpDirEndsTheStart_data();
    void unusableDumpDirEndsTheStart();
    void dbFolderThatCannotBeMadeEndsTheStart_data();
    void dbFolderThatCannotBeMadeEndsTheStart();
    void unusableStoreIsNamedInMemory();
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
    // A display named where no X server answers: the program's own line alone, none of Qt's before it.
    const Output unreachable = runWith(Display::Unreachable, program, {"--simulate", "1"});
    QCOMPARE(unreachable.exitCode, 2);
    QCOMPARE(unreachable.err, program + QStringLiteral(": cannot open a display; use --no-gui\n"));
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
    // The last line says where the documents are, and they are there.
    const QString documents = documentsFolder(help.out);
    QVERIFY2(!documents.isEmpty(), qPrintable(help.out));
    QVERIFY2(QFile::exists(documents + QStringLiteral("/options.md")), qPrintable(documents));
}

void tst_ProgramOutput::helpAllListsQtOptions_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<int>("display");
    const QList<QPair<const char *, Display>> displays{{"no display", Display::None},
                                                       {"a display", Display::Offscreen},
                                                       {"an X display nobody serves", Display::Unreachable}};
    for (const char *program : {"qem-ovik2", "qem-hov16ve", "qem-kivra", "qem-yit-kib", "qem-wox-kib", "qem-wox-gix"})
        for (const auto &[name, display] : displays)
            QTest::addRow("%s, %s", program, name) << QString::fromLatin1(program) << int(display);
}

void tst_ProgramOutput::helpAllListsQtOptions()
{
    QFETCH(QString, program);
    QFETCH(int, display);
    // Neither a window nor a headless start: the help, with the options Qt's window kind takes.
    const Output help = runWith(Display(display), program, {"--help-all", "--no-gui"});
    QVERIFY2(help.exitCode == 0, qPrintable(help.err));
    QVERIFY2(help.out.startsWith(QStringLiteral("Usage: %1 [options]").arg(program)), qPrintable(help.out));
    for (const char *option : {"--no-gui", "--rc-port <N>", "--help-all", "--platform <platformName[:options]>", "--reverse"})
        QVERIFY2(help.out.contains(QLatin1String(option)), qPrintable(option + (QStringLiteral(" missing in:\n") + help.out)));
    QVERIFY2(QFile::exists(documentsFolder(help.out) + QStringLiteral("/options.md")), qPrintable(help.out));
    QVERIFY2(help.err.isEmpty(), qPrintable(help.err));
}

void tst_ProgramOutput::unusableDumpDirEndsTheStart_data()
{
    QTest::addColumn<QString>("reason");
    // %1: the test's folder.
    QTest::newRow("cannot be made") << "the directory cannot be created ('%1/file' is not a directory)";
    QTest::newRow("cannot be written") << "the directory cannot be written";
    QTest::newRow("a file") << "it is not a directory";
}

void tst_ProgramOutput::unusableDumpDirEndsTheStart()
{
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("file")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("locked")));
    std::unique_ptr<ReadOnlyPath> locked;
    QString dumpDir = dir.filePath(QStringLiteral("file"));
    if (reason.startsWith(QLatin1String("the directory cannot be created"))) {
        reason = reason.arg(dir.path());
        dumpDir = dir.filePath(QStringLiteral("file/dumps"));
    } else if (reason == QLatin1String("the directory cannot be written")) {
        dumpDir = dir.filePath(QStringLiteral("locked"));
        locked = std::make_unique<ReadOnlyPath>(dumpDir);
        if (!locked->isReadOnly())
            QSKIP("this system lets every folder be written");
    }
    // Found at start, as a bad value is: nothing else runs, whether a window is wanted or not.
    for (const QStringList &arguments : {QStringList{"--no-gui"}, QStringList{}}) {
        const Output start = runWithoutDisplay(QStringLiteral("qem-hov16ve"),
                                               arguments + QStringList{"--simulate", "1", "--rc-port", "0", "--dump-dir", dumpDir});
        QVERIFY2(start.exitCode == 2, qPrintable(start.err));
        const QString expected = QStringLiteral("qem-hov16ve: invalid value '%1' for --dump-dir: %2").arg(dumpDir, reason);
        QVERIFY2(start.err.startsWith(expected), qPrintable(start.err));
        QVERIFY2(!start.err.contains(QLatin1String("Remote control")), qPrintable(start.err));
    }
}

void tst_ProgramOutput::dbFolderThatCannotBeMadeEndsTheStart_data()
{
    QTest::addColumn<QString>("folder"); // %1: the test's folder
    QTest::addColumn<QString>("reason");
    QTest::newRow("below a file") << "%1/file/stores" << "'%1/file' is not a directory";
    QTest::newRow("where the system makes none") << "/proc/qem-daq-nosuch" << "No such file or directory";
}

void tst_ProgramOutput::dbFolderThatCannotBeMadeEndsTheStart()
{
    QFETCH(QString, folder);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("file")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    if (folder.startsWith(QLatin1String("/proc/")) && !QFileInfo(QStringLiteral("/proc/self")).exists())
        QSKIP("no /proc on this system");
    const QString db = folder.arg(dir.path()) + QStringLiteral("/h.sqlite");
    // As a --dump-dir that cannot be made: found at start, nothing else runs, no store in memory.
    const Output start = runWithoutDisplay(QStringLiteral("qem-hov16ve"), {"--no-gui", "--simulate", "1", "--rc-port", "0", "--db", db});
    QVERIFY2(start.exitCode == 2, qPrintable(start.err));
    const QString expected = QStringLiteral("qem-hov16ve: invalid value '%1' for --db: its directory '%2' cannot be created (%3)")
                                 .arg(db, folder.arg(dir.path()), reason.arg(dir.path()));
    QVERIFY2(start.err.startsWith(expected), qPrintable(start.err));
    QVERIFY2(!start.err.contains(QLatin1String("in-memory")), qPrintable(start.err));
}

void tst_ProgramOutput::unusableStoreIsNamedInMemory()
{
    // The store is a folder: the start goes on in memory, and its "Loaded" line says so. The dump
    // folder that did not exist is made at start.
    ProgramProcess program(QStringLiteral("qem-hov16ve"));
    QVERIFY(QDir().mkpath(program.dbPath()));
    QVERIFY(!QFileInfo::exists(program.dumpDir()));
    QVERIFY2(program.start({"--no-gui", "--simulate", "1"}), qPrintable(program.log()));
    const QRegularExpressionMatch loaded = program.waitForLog(QRegularExpression(QStringLiteral("Loaded configuration [^\n]*")));
    QVERIFY2(loaded.hasMatch(), qPrintable(program.log()));
    QCOMPARE(loaded.captured(0), QStringLiteral("Loaded configuration 'default' (key -1) from the in-memory store (%1 is not used)")
                                     .arg(program.dbPath()));
    QVERIFY(QFileInfo(program.dumpDir()).isDir());
    program.stop();
}

QTEST_GUILESS_MAIN(tst_ProgramOutput)
#include "tst_ProgramOutput.moc"
