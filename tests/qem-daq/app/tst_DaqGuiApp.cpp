// The application object runs for real in a child process (this binary, started with
// TST_DAQGUIAPP_CHILD set): init() creates the Qt application and may end the process, so exit
// codes and output are checked from outside.

#include <qem-daq/app/DaqGuiApp.h>
#include <qem-daq/options/FrameworkOptions.h>

#include <lib-common/Globals.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QProcess>
#include <QSplashScreen>
#include <QtTest>

#include <cstdio>

namespace {

// Does two jobs: being set makes main() act as the child, and its value picks the application
// class there, PortOptionApp for "port" and plain DaqGuiApp for anything else.
constexpr char childVariable[] = "TST_DAQGUIAPP_CHILD";

// A program's application object as the programs write one: base first, then its own option.
class PortOptionApp : public DaqGuiApp
{
public:
    // argc is passed on by reference because Qt keeps referring to it, so the caller's variable
    // has to outlive this object. The third argument of portOption names its value, which is what
    // makes the option take one.
    PortOptionApp(int &argc, char **argv)
        : DaqGuiApp(argc, argv),
          portOption(QStringLiteral("telnetRcPort"), QStringLiteral("Text remote-control port"),
                     QStringLiteral("telnetRcPort"))
    {}

    uint port = 0;
    bool portSet = false;
    bool baseReadFirst = false;

protected:
    // The base call adds the framework options; dropping it would leave the parser without --site
    // and the others that the tests pass.
    void setupOptions() override
    {
        DaqGuiApp::setupOptions();
        commandLineOptions.append(portOption);
    }
    void processParseResults(QCommandLineParser &parser) override
    {
        DaqGuiApp::processParseResults(parser);
        // The framework options are stored before a program reads its own.
        baseReadFirst = FrameworkOptions::instance().siteName == parser.value(QStringLiteral("site"));
        // Parsing is in base 10 and unsigned, so "x12" and "-1" both clear ok. showHelp(0) then
        // prints the help and ends the process with exit code 0, so the status line of runChild()
        // is not reached with a bad port.
        if (parser.isSet(portOption)) {
            bool ok = false;
            port = parser.value(portOption).toUInt(&ok, 10);
            portSet = true;
            if (!ok)
                parser.showHelp(0);
        }
    }
    // Makes --config a known option. The plain DaqGuiApp of the "base" kind rejects it as unknown,
    // and the rows of run_data() check both sides.
    bool hasConfigSelectorOption() const override { return true; }
    // A QPixmap needs a running GUI application, so this must not be called before init() has
    // created one. The pixmap is what gives the "port" kind its splash screen; the "base" kind is
    // expected to show none.
    QPixmap getSplashPixmap() const override
    {
        QPixmap pixmap(32, 24);
        pixmap.fill(Qt::darkBlue);
        return pixmap;
    }

private:
    QCommandLineOption portOption;
};

// Runs in the child only. It reports what init() left behind as one line of key=value pairs on
// standard output, which the parent searches for substrings. Renaming or reordering a key
// therefore breaks the rows that expect it.
int runChild(int argc, char **argv)
{
    const QByteArray kind = qgetenv(childVariable);
    std::unique_ptr<DaqGuiApp> app;
    PortOptionApp *portApp = nullptr;
    if (kind == "port") {
        portApp = new PortOptionApp(argc, argv);
        // The unique_ptr owns the object; portApp is kept beside it only to read the fields that
        // DaqGuiApp does not have, and stays null for the other kind.
        app.reset(portApp);
    } else {
        app = std::make_unique<DaqGuiApp>(argc, argv);
    }
    // May not return: help, version and bad arguments end the process inside it. The line printed
    // below thus proves that init() came back.
    app->init();
    const FrameworkOptions &o = FrameworkOptions::instance();
    const bool gui = qobject_cast<QApplication *>(app->application()) != nullptr;
    // The order of the tests matters: widgets are asked for only when a QApplication exists, and
    // first() must not be called on an empty list.
    const bool splash = gui && !QApplication::topLevelWidgets().isEmpty()
        && qobject_cast<QSplashScreen *>(QApplication::topLevelWidgets().first())
        // named, as every window is, by the program's name
        && QApplication::topLevelWidgets().first()->windowTitle() == QCoreApplication::applicationName();
    QString line = QStringLiteral("noGui=%1 printConfig=%2 gui=%3 splash=%4 site=%5 config=%6 editAnyState=%7")
                       .arg(app->isNoGui())
                       .arg(app->isPrintConfig())
                       .arg(gui)
                       .arg(splash)
                       .arg(o.siteName, o.configName)
                       .arg(Globals::instance().editAnyState);
    if (portApp)
        line += QStringLiteral(" port=%1 portSet=%2 baseFirst=%3")
                    .arg(portApp->port)
                    .arg(portApp->portSet)
                    .arg(portApp->baseReadFirst);
    std::puts(qPrintable(line));
    return 0;
}

// The defaults double as the failure result. A child that crashes or hangs leaves exitCode at -1,
// which no row expects, so the exit code check fails.
struct ChildResult
{
    int exitCode = -1;
    QString out;
    QString err;
};

// withDisplay false: started as from a text console, with no display of any kind.
ChildResult runApp(const QByteArray &kind, const QStringList &arguments, bool withDisplay = true)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(childVariable), QString::fromLatin1(kind));
    // The offscreen platform lets the GUI rows create real windows on a machine without a screen.
    // For the other case all three variables have to go, since any one inherited from the session
    // could still lead Qt to a display.
    if (withDisplay) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    } else {
        for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(QLatin1String(name));
    }
    process.setProcessEnvironment(env);
    // Starts this same binary again; the variable set above sends it into runChild() instead of
    // the tests.
    process.start(QCoreApplication::applicationFilePath(), arguments);
    ChildResult result;
    // The exit code means something only after a normal exit. On a timeout of 30 seconds the child
    // is still running, and the QProcess destructor kills it on return.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
        return result;
    result.exitCode = process.exitCode();
    result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.err = QString::fromLocal8Bit(process.readAllStandardError());
    return result;
}

} // namespace

class tst_DaqGuiApp : public QObject
{
    Q_OBJECT

private slots:
    void run_data();
    void run();
    void withoutDisplay_data();
    void withoutDisplay();
    void unreachableDisplay();
    void helpNamesTheProgram();
};

// outPart and errPart are substrings, and an empty one matches any output. Errors in framework
// options are expected to exit with 2 and write to standard error, while requested help and
// version exit with 0 and write to standard output.
void tst_DaqGuiApp::run_data()
{
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("outPart");
    QTest::addColumn<QString>("errPart");

    QTest::newRow("no gui, flags")
        << QByteArray("base") << QStringList{"--no-gui", "--print-config", "--site", "lab", "--edit-any-state"} << 0
        << "noGui=1 printConfig=1 gui=0 splash=0 site=lab config= editAnyState=1" << "";
    QTest::newRow("gui with splash")
        << QByteArray("port") << QStringList{"--site", "lab"} << 0 << "noGui=0 printConfig=0 gui=1 splash=1 site=lab"
        << "";
    QTest::newRow("gui without splash") << QByteArray("base") << QStringList{} << 0 << "gui=1 splash=0" << "";
    // No QApplication is created here that could take -platform and its value out of the
    // arguments, yet the pair must not be reported as unknown.
    QTest::newRow("single dash and Qt arguments")
        << QByteArray("base") << QStringList{"-platform", "offscreen", "-no-gui"} << 0 << "noGui=1 printConfig=0 gui=0"
        << "";
    QTest::newRow("bad framework value")
        << QByteArray("base") << QStringList{"--no-gui", "--rc-port", "x12"} << 2 << ""
        << "invalid value 'x12' for --rc-port";
    // --no-gui is not among the arguments, so finding it in the error output shows that the option
    // list was printed there.
    QTest::newRow("bad value shows help") << QByteArray("base") << QStringList{"--mqtt", ":1"} << 2 << "" << "--no-gui";
    QTest::newRow("unknown option") << QByteArray("base") << QStringList{"--bogus"} << 2 << "" << "Unknown option 'bogus'";
    QTest::newRow("stray argument") << QByteArray("base") << QStringList{"--no-gui", "extra"} << 2 << ""
                                    << "unexpected argument 'extra'";
    QTest::newRow("config only with selector") << QByteArray("base") << QStringList{"--config", "x"} << 2 << ""
                                               << "Unknown option 'config'";
    QTest::newRow("config with selector")
        << QByteArray("port") << QStringList{"--no-gui", "--config", "beam"} << 0 << "config=beam" << "";
    QTest::newRow("help") << QByteArray("port") << QStringList{"--help"} << 0 << "--telnetRcPort" << "";
    QTest::newRow("help lists selector") << QByteArray("port") << QStringList{"--help"} << 0 << "--config <NAME>" << "";
    QTest::newRow("version") << QByteArray("base") << QStringList{"--version"} << 0 << "0.1" << "";
    QTest::newRow("program option")
        << QByteArray("port") << QStringList{"--no-gui", "--site", "s1", "--telnetRcPort", "4000"} << 0
        << "port=4000 portSet=1 baseFirst=1" << "";
    // Unlike a bad framework value, this one exits with 0 and prints to standard output, because
    // PortOptionApp calls showHelp(0) itself.
    QTest::newRow("program option bad value exits 0 with help")
        << QByteArray("port") << QStringList{"--no-gui", "--telnetRcPort", "x12"} << 0 << "Usage:" << "";
    // The parser takes "-1" as the value of the option before it, not as an option of its own, so
    // the rejection comes from toUInt().
    QTest::newRow("program option negative")
        << QByteArray("port") << QStringList{"--no-gui", "--telnetRcPort", "-1"} << 0 << "Usage:" << "";
}

void tst_DaqGuiApp::run()
{
    QFETCH(QByteArray, kind);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, outPart);
    QFETCH(QString, errPart);
    const ChildResult result = runApp(kind, arguments);
    // The exit code is checked first and its message carries both outputs, so a child that ended
    // early shows its own error text in the test log.
    QVERIFY2(result.exitCode == exitCode,
             qPrintable(QStringLiteral("exit %1\n%2\n%3").arg(result.exitCode).arg(result.out, result.err)));
    QVERIFY2(result.out.contains(outPart), qPrintable(result.out));
    QVERIFY2(result.err.contains(errPart), qPrintable(result.err));
    // A run that goes on after init() prints its flags and no help.
    if (outPart.contains(QLatin1Char('=')))
        QVERIFY2(!result.out.contains(QLatin1String("Usage:")), qPrintable(result.out));
}

void tst_DaqGuiApp::withoutDisplay_data()
{
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("outPart");
    QTest::addColumn<QString>("errPart");
    // A value error is the error shown, with or without a display.
    QTest::newRow("bad framework value")
        << QByteArray("base") << QStringList{"--rc-port", "x12"} << 2 << ""
        << "invalid value 'x12' for --rc-port: 'x12' is not a decimal port number";
    QTest::newRow("unknown option") << QByteArray("base") << QStringList{"--bogus"} << 2 << "" << "Unknown option 'bogus'";
    QTest::newRow("stray argument") << QByteArray("base") << QStringList{"extra"} << 2 << "" << "unexpected argument";
    QTest::newRow("program option bad value") << QByteArray("port") << QStringList{"--telnetRcPort", "x12"} << 0
                                              << "Usage:" << "";
    QTest::newRow("help") << QByteArray("base") << QStringList{"--help"} << 0 << "--no-gui" << "";
    // Good values, a window wanted and no display: the program says what to do instead.
    QTest::newRow("window wanted") << QByteArray("port") << QStringList{"--site", "lab"} << 2 << ""
                                   << "cannot open a display; use --no-gui";
    // Same environment as the row above, but --no-gui alone turns the exit code from 2 to 0.
    QTest::newRow("no window") << QByteArray("base") << QStringList{"--no-gui"} << 0 << "noGui=1 printConfig=0 gui=0"
                               << "";
}

void tst_DaqGuiApp::withoutDisplay()
{
    QFETCH(QByteArray, kind);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, outPart);
    QFETCH(QString, errPart);
    const ChildResult result = runApp(kind, arguments, false);
    QVERIFY2(result.exitCode == exitCode,
             qPrintable(QStringLiteral("exit %1\n%2\n%3").arg(result.exitCode).arg(result.out, result.err)));
    QVERIFY2(result.out.contains(outPart), qPrintable(result.out));
    QVERIFY2(result.err.contains(errPart), qPrintable(result.err));
    // Never Qt's own platform abort.
    QVERIFY2(!result.err.contains(QLatin1String("platform plugin")), qPrintable(result.err));
}

// Builds its environment by hand because runApp() either sets the offscreen platform or removes
// DISPLAY, and this case needs a display that is named but dead.
void tst_DaqGuiApp::unreachableDisplay()
{
    // A display is named but nothing answers there: Qt cannot open it, and the program ends as
    // without a display instead of aborting.
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(childVariable), QStringLiteral("base"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":9"));
    env.insert(QStringLiteral("XAUTHORITY"), QStringLiteral("/nonexistent"));
    process.setProcessEnvironment(env);
    // The dead display is named twice, in DISPLAY and through Qt's own -display argument.
    process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("-display"), QStringLiteral("unix:9999")});
    QVERIFY(process.waitForFinished(30000));
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    // Checked before the exit code, since an abort inside Qt would show up as a crash exit, for
    // which the code has no meaning.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(process.exitCode() == 2, qPrintable(err));
    QVERIFY2(err.contains(QLatin1String(DaqGuiApp::noDisplayText)), qPrintable(err));
}

// The child is started by its full path, so the usage line has to cut that down to the bare file
// name.
void tst_DaqGuiApp::helpNamesTheProgram()
{
    const ChildResult result = runApp("base", {QStringLiteral("--help")});
    QCOMPARE(result.exitCode, 0);
    const QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    QVERIFY2(result.out.startsWith(QStringLiteral("Usage: %1 [options]").arg(name)), qPrintable(result.out));
    QVERIFY2(!result.out.contains(QCoreApplication::applicationFilePath()), qPrintable(result.out));
}

// The child branch comes before any application object is made: Qt allows only one per process,
// and init() creates its own. It also keeps the child's arguments away from Qt Test. The parent
// needs just a QCoreApplication, for applicationFilePath() and QProcess, so it runs without a
// display.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(childVariable))
        return runChild(argc, argv);
    QCoreApplication app(argc, argv);
    tst_DaqGuiApp test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_DaqGuiApp.moc"
