#pragma once
// The application object of every program: parses the command line (framework options, then the
// program's own), creates the Qt application (no windowing system with --no-gui), shows the
// splash picture and runs the event loop.

#include <lib-common/DeviceIndex.h>

#include <QByteArray>
#include <QCommandLineOption>
#include <QList>
#include <QPixmap>
#include <QSet>
#include <QString>

#include <memory>
#include <vector>

class QCommandLineParser;
class QCoreApplication;
class QSplashScreen;

class DaqGuiApp
{
public:
    // Watches SIGTERM, SIGINT and SIGHUP (QuitRequest) before anything that takes time: make it the
    // first thing main() does.
    DaqGuiApp(int &argc, char **argv);
    virtual ~DaqGuiApp();

    DaqGuiApp(const DaqGuiApp &) = delete;
    DaqGuiApp &operator=(const DaqGuiApp &) = delete;

    // Parses the command line into FrameworkOptions::instance() and Globals, then creates the
    // Qt application. --help, --help-all (with Qt's options) and --version print and exit 0; a bad value prints the error and
    // the help and exits 2, with or without a display. A program that is to show windows and finds
    // no display says so ("cannot open a display; use --no-gui") and exits 2.
    virtual void init();
    // The start every entry function makes: init(), the stored configurations listed with
    // --print-config (start-up goes on), the one-instance guard (a second instance exits with 1),
    // then the run-control port opened (one in use exits with 2 before anything is created), and
    // last the --dump-dir and --db folders made (init() only checks that they can be).
    void initSingleInstance();
    // Runs the event loop; its exit code.
    virtual int exec();

    // The board kinds the program operates (its router's board-kind filter), given before init():
    // --simulate takes boards of no other kind, and its help gives an example of them.
    void setBoardKinds(const QSet<DeviceId> &kinds) { m_boardKinds = kinds; }

    // The flags the entry functions read after init().
    bool isNoGui() const;
    bool isPrintConfig() const;

    QCoreApplication *application() const { return m_app.get(); }

    // Prints "<program>: <text>" and the help to stderr and ends the process with exitCode.
    [[noreturn]] static void exitWithError(const QCommandLineParser &parser, const QString &text, int exitCode = 2);
    // The parser's help under the program's name (not the path it was started by), ending with
    // where the documents are.
    static QString helpText(const QCommandLineParser &parser);
    // Prints helpText() to stdout and ends the process with exitCode.
    [[noreturn]] static void showHelp(const QCommandLineParser &parser, int exitCode = 0);
    // The text and exit code of a window program without a display.
    static constexpr char noDisplayText[] = "cannot open a display; use --no-gui";
    static constexpr int noDisplayExitCode = 2;

protected:
    // Fills commandLineOptions; overrides call the base first, then append their own options.
    virtual void setupOptions();
    // Reads the parsed command line; overrides call the base first. The base stores the framework
    // options and exits with the help on a bad value.
    virtual void processParseResults(QCommandLineParser &parser);
    // True offers --config NAME.
    virtual bool hasConfigSelectorOption() const;
    // Asked for only when a QApplication exists; a null picture shows no splash.
    virtual QPixmap getSplashPixmap() const;
    // A QApplication, or a QCoreApplication without windows (--no-gui, --help, --version, errors).
    virtual QCoreApplication *createApplication() const;

    // Whether createApplication() is to make a QApplication; decided by init() before the call.
    bool guiApplicationWanted() const { return m_guiWanted; }

    int &m_argc;
    char **m_argv;
    // The options the parser is built from, framework options first.
    QList<QCommandLineOption> commandLineOptions;

private:
    // --help-all: the help with Qt's own options, with or without a display; exits with code 0.
    [[noreturn]] void showHelpWithQtOptions();

    std::unique_ptr<QCoreApplication> m_app;
    std::unique_ptr<QSplashScreen> m_splash;
    bool m_guiWanted = false;
    bool m_displayMissing = false; // windows wanted, no display: the values are checked first
    bool m_initialised = false;
    QSet<DeviceId> m_boardKinds;
    // The command line of the --help-all application, which keeps pointers into it.
    std::vector<QByteArray> m_helpArguments;
    std::vector<char *> m_helpArgv;
    int m_helpArgc = 0;
};
