#include "DaqGuiApp.h"

#include <qem-daq/options/FrameworkOptionParsing.h>
#include <qem-daq/options/FrameworkOptions.h>
#include "Logging.h"
#include <qem-daq/core/QuitRequest.h>
#include "RunGuard.h"

#include <lib-common/Globals.h>
#include <qem-daq/options/ConfigNameCheck.h>
#include <qem-daq/config/ConfigStore.h>
#include <qem-daq/config/printConfigMap.h>
#include <qem-daq/rc/RemoteControlServer.h>
#include <qem-daq/router/ReadoutAppSignalRouter.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QSplashScreen>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr char frameworkVersion[] = "0.1";
constexpr int splashDurationMs = 1500;
constexpr char helpAllOption[] = "help-all";

// Where the documents are: beside an installed program (share/doc/qem-daq/docs), else in the source
// tree it was built from; empty when neither is there.
QString documentsDirectory()
{
    const QString installed =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/doc/qem-daq/docs"));
    if (QFileInfo::exists(installed + QStringLiteral("/README.md")))
        return installed;
#ifdef QEM_SOURCE_DOCS_DIR
    const QString source = QStringLiteral(QEM_SOURCE_DOCS_DIR);
    if (QFileInfo::exists(source + QStringLiteral("/README.md")))
        return source;
#endif
    return QString();
}

// The help's last line, after an empty one.
QString documentsLine()
{
    const QString documents = documentsDirectory();
    return documents.isEmpty() ? QStringLiteral("\nDocuments: docs/ in the source tree (docs/README.md lists them).\n")
                               : QStringLiteral("\nDocuments: %1 (README.md there lists them).\n").arg(documents);
}

// One parser set up with the help, the version and the given options.
struct ParserSetup
{
    QCommandLineParser parser;
    QCommandLineOption help;
    QCommandLineOption version;

    explicit ParserSetup(const QList<QCommandLineOption> &options)
        : help(parser.addHelpOption()), version(parser.addVersionOption())
    {
        parser.setApplicationDescription(QStringLiteral("Data-acquisition board control"));
        // "-no-gui" and "--no-gui" alike, as Qt's own arguments take one dash.
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser.addOptions(options);
    }
};

// Ends the process the way a window program without a display is ended.
[[noreturn]] void exitWithoutDisplay()
{
    const QString program = QCoreApplication::instance() ? QCoreApplication::applicationName()
                                                         : QStringLiteral("qem-daq");
    std::fputs(qPrintable(QStringLiteral("%1: %2\n").arg(program, QLatin1String(DaqGuiApp::noDisplayText))), stderr);
    std::fflush(stderr);
    std::_Exit(DaqGuiApp::noDisplayExitCode);
}

// While a QApplication is being made: Qt's fatal end for a display it cannot open (a display named
// but not reachable) becomes the program's own message and exit code instead of an abort, and
// Qt's lines on the way there (the platform plugin that did not load) are not shown.
QtMessageHandler previousHandler = nullptr;

struct HeldMessage
{
    QtMsgType type;
    QByteArray file;
    int line;
    QByteArray function;
    QByteArray category;
    QString text;
};
std::vector<HeldMessage> heldMessages;

void applicationCreationHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtFatalMsg)
        exitWithoutDisplay();
    heldMessages.push_back({type, context.file, context.line, context.function, context.category, message});
}

// The application exists: what was said while it was made is logged as it would have been.
void releaseHeldMessages()
{
    std::vector<HeldMessage> held;
    held.swap(heldMessages);
    const auto text = [](const QByteArray &bytes) { return bytes.isNull() ? nullptr : bytes.constData(); };
    for (const HeldMessage &message : held) {
        const QMessageLogContext context(text(message.file), message.line, text(message.function), text(message.category));
        if (previousHandler)
            previousHandler(message.type, context, message.text);
    }
}

} // namespace

constexpr char DaqGuiApp::noDisplayText[];

DaqGuiApp::DaqGuiApp(int &argc, char **argv) : m_argc(argc), m_argv(argv)
{
    // First of all: a quit asked from here on (making the application object alone takes a while)
    // waits for the event loop, so no store or lock is left behind by a signal's default death.
    QuitRequest::watchUnixSignals();
    // Start-up blocks while it waits for a busy store: the wait itself takes the quit.
    ConfigStore::setBusyWait(&QuitRequest::waitForSignal);
    qem::logging::setupLogging();
}

DaqGuiApp::~DaqGuiApp() = default;

void DaqGuiApp::init()
{
    if (m_initialised) {
        qWarning().noquote() << QStringLiteral("DaqGuiApp::init() called twice");
        return;
    }
    m_initialised = true;

    commandLineOptions.clear();
    setupOptions();

    // A first look decides which application to create: help and --no-gui need no display.
    QStringList rawArguments;
    for (int i = 0; i < m_argc; ++i)
        rawArguments << QString::fromLocal8Bit(m_argv[i]);
    {
        ParserSetup look(commandLineOptions);
        const bool parsed =
            look.parser.parse(qem::options::takePrintConfigValue(qem::options::removeQtGuiArguments(rawArguments)));
        // A line with a bad value needs no display: its error is all the program shows.
        QString error;
        const bool valuesFit = parsed && look.parser.positionalArguments().isEmpty()
            && qem::options::readFrameworkOptions(look.parser, hasConfigSelectorOption(), m_boardKinds, &error);
        m_guiWanted = valuesFit && !look.parser.isSet(look.help) && !look.parser.isSet(look.version)
            && !look.parser.isSet(QLatin1String(helpAllOption)) && !look.parser.isSet(QLatin1String(qem::options::noGui));
        if (parsed && look.parser.isSet(QLatin1String(helpAllOption)))
            showHelpWithQtOptions();
    }
    if (m_guiWanted && !qem::options::displayAvailable(rawArguments, QProcessEnvironment::systemEnvironment())) {
        // The program's own options are read first, so their errors come before this one.
        m_guiWanted = false;
        m_displayMissing = true;
    }
    if (m_guiWanted) {
        previousHandler = qInstallMessageHandler(applicationCreationHandler);
        m_app.reset(createApplication());
        qInstallMessageHandler(previousHandler);
        releaseHeldMessages();
    } else {
        m_app.reset(createApplication());
    }
    QCoreApplication::setOrganizationName(QStringLiteral("qem-daq"));
    QCoreApplication::setApplicationVersion(QLatin1String(frameworkVersion));

    ParserSetup setup(commandLineOptions);
    QCommandLineParser &parser = setup.parser;
    if (!parser.parse(qem::options::takePrintConfigValue(qem::options::removeQtGuiArguments(QCoreApplication::arguments()))))
        exitWithError(parser, parser.errorText());
    if (parser.isSet(setup.help))
        showHelp(parser, 0);
    if (parser.isSet(setup.version))
        parser.showVersion();
    if (!parser.positionalArguments().isEmpty())
        exitWithError(parser, QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()));

    processParseResults(parser);
    if (m_displayMissing)
        exitWithoutDisplay();

    if (qobject_cast<QApplication *>(m_app.get())) {
        const QPixmap splash = getSplashPixmap();
        if (!splash.isNull()) {
            m_splash = std::make_unique<QSplashScreen>(splash);
            // Window tools name every window, the splash picture's as well.
            m_splash->setWindowTitle(QCoreApplication::applicationName());
            m_splash->show();
            QCoreApplication::processEvents();
        }
    }
}

int DaqGuiApp::exec()
{
    if (!m_app) {
        qCritical().noquote() << QStringLiteral("DaqGuiApp::exec() without init()");
        return 1;
    }
    if (m_splash)
        QTimer::singleShot(splashDurationMs, m_splash.get(), &QWidget::close);
    // A termination signal ends a run the way the Quit action does, also one that came during start-up.
    QuitRequest::deliverUnixSignals();
    return m_app->exec();
}

void DaqGuiApp::initSingleInstance()
{
    init();
    if (isPrintConfig())
        printConfigMap();
    RunGuard::runSingleOrExit();
    // Before the store file, a folder or any board is made: a port in use ends the start with
    // nothing left.
    if (!RemoteControlServer::openConfiguredPort()) {
        qCritical().noquote() << RemoteControlServer::unavailableText(ReadoutAppSignalRouter::runControlExitCode);
        std::exit(ReadoutAppSignalRouter::runControlExitCode);
    }
    // Checked with the options: only a folder changed since then fails here.
    QString error;
    if (!qem::options::makeOptionFolders(FrameworkOptions::instance(), &error)) {
        std::fputs(qPrintable(QStringLiteral("%1: %2\n").arg(QCoreApplication::applicationName(), error)), stderr);
        std::fflush(stderr);
        std::exit(2);
    }
}

bool DaqGuiApp::isNoGui() const
{
    return FrameworkOptions::instance().noGui;
}

bool DaqGuiApp::isPrintConfig() const
{
    return FrameworkOptions::instance().printConfig;
}

void DaqGuiApp::exitWithError(const QCommandLineParser &parser, const QString &text, int exitCode)
{
    const QString program = QCoreApplication::instance() ? QCoreApplication::applicationName()
                                                         : QStringLiteral("qem-daq");
    // Control characters of the command line are written as \xNN, as in every other error text.
    std::fputs(qPrintable(QStringLiteral("%1: %2\n\n").arg(program, printableName(text))), stderr);
    if (QCoreApplication::instance())
        std::fputs(qPrintable(helpText(parser)), stderr);
    std::fflush(stderr);
    std::exit(exitCode);
}

QString DaqGuiApp::helpText(const QCommandLineParser &parser)
{
    QString text = parser.helpText();
    const QStringList arguments = QCoreApplication::arguments();
    const QString usage = QStringLiteral("Usage: ");
    if (!arguments.isEmpty() && text.startsWith(usage + arguments.constFirst()))
        text.replace(usage.size(), arguments.constFirst().size(), QCoreApplication::applicationName());
    return text + documentsLine();
}

void DaqGuiApp::showHelpWithQtOptions()
{
    // Qt lists its own options only from an application of the window kind; one on the offscreen
    // platform needs no display and opens nothing. The program's name heads the usage line.
    m_helpArguments.clear();
    m_helpArguments.push_back(QFileInfo(QString::fromLocal8Bit(m_argv[0])).fileName().toLocal8Bit());
    for (int i = 1; i < m_argc; ++i)
        m_helpArguments.push_back(QByteArray(m_argv[i]));
    m_helpArguments.push_back(QByteArrayLiteral("-platform"));
    m_helpArguments.push_back(QByteArrayLiteral("offscreen"));
    m_helpArgv.clear();
    for (QByteArray &argument : m_helpArguments)
        m_helpArgv.push_back(argument.data());
    m_helpArgv.push_back(nullptr);
    m_helpArgc = int(m_helpArguments.size());
    // The help is all that is asked for: the platform's notes on the way (no XDG_RUNTIME_DIR) stay out.
    const QtMessageHandler logHandler = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    m_app = std::make_unique<QApplication>(m_helpArgc, m_helpArgv.data());
    qInstallMessageHandler(logHandler);
    QCoreApplication::setOrganizationName(QStringLiteral("qem-daq"));
    QCoreApplication::setApplicationVersion(QLatin1String(frameworkVersion));
    ParserSetup setup(commandLineOptions);
    if (!setup.parser.parse(QCoreApplication::arguments()))
        exitWithError(setup.parser, setup.parser.errorText());
    // Prints the help with Qt's options and exits with code 0; the documents' line follows it, as
    // in --help (the parser prints and exits in one call).
    static QByteArray documents;
    documents = documentsLine().toLocal8Bit();
    std::atexit([] {
        std::fputs(documents.constData(), stdout);
        std::fflush(stdout);
    });
    setup.parser.process(QCoreApplication::arguments());
    std::exit(0);
}

void DaqGuiApp::showHelp(const QCommandLineParser &parser, int exitCode)
{
    std::fputs(qPrintable(helpText(parser)), stdout);
    std::fflush(stdout);
    std::exit(exitCode);
}

void DaqGuiApp::setupOptions()
{
    const quint16 defaultRcPort = quint16(RemoteControlServer::basePort + Globals::instance().daqModule.value());
    commandLineOptions.append(qem::options::frameworkCommandLineOptions(hasConfigSelectorOption(), defaultRcPort, m_boardKinds));
}

void DaqGuiApp::processParseResults(QCommandLineParser &parser)
{
    QString error;
    const auto values = qem::options::readFrameworkOptions(parser, hasConfigSelectorOption(), m_boardKinds, &error);
    if (!values)
        exitWithError(parser, error);
    // A dump folder that cannot be written is found now, not at the first run; the folders are made
    // only once the start goes on (initSingleInstance()).
    if (!values->options.dumpDir.isEmpty() && !qem::options::checkDumpDir(values->options.dumpDir, &error))
        exitWithError(parser, error);
    if (!values->options.dbPath.isEmpty() && !qem::options::checkDbFolder(values->options.dbPath, &error))
        exitWithError(parser, error);
    FrameworkOptions::instance() = values->options;
    Globals::instance().editAnyState = values->editAnyState;
    qem::logging::setVerbose(values->verbose);
}

bool DaqGuiApp::hasConfigSelectorOption() const
{
    return false;
}

QPixmap DaqGuiApp::getSplashPixmap() const
{
    return QPixmap();
}

QCoreApplication *DaqGuiApp::createApplication() const
{
    if (m_guiWanted)
        return new QApplication(m_argc, m_argv);
    return new QCoreApplication(m_argc, m_argv);
}
