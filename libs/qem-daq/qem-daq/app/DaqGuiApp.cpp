#include "DaqGuiApp.h"

#include <qem-daq/options/FrameworkOptionParsing.h>
#include <qem-daq/options/FrameworkOptions.h>
#include "Logging.h"
#include <qem-daq/core/QuitRequest.h>
#include "RunGuard.h"

#include <lib-common/Globals.h>
#include <qem-daq/config/printConfigMap.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDebug>
#include <QSplashScreen>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr char frameworkVersion[] = "0.1";
constexpr int splashDurationMs = 1500;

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

} // namespace

DaqGuiApp::DaqGuiApp(int &argc, char **argv) : m_argc(argc), m_argv(argv)
{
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
        const bool parsed = look.parser.parse(qem::options::removeQtGuiArguments(rawArguments));
        m_guiWanted = parsed && !look.parser.isSet(look.help) && !look.parser.isSet(look.version)
            && !look.parser.isSet(QLatin1String(qem::options::noGui));
    }
    m_app.reset(createApplication());
    QCoreApplication::setOrganizationName(QStringLiteral("qem-daq"));
    QCoreApplication::setApplicationVersion(QLatin1String(frameworkVersion));

    ParserSetup setup(commandLineOptions);
    QCommandLineParser &parser = setup.parser;
    if (!parser.parse(qem::options::removeQtGuiArguments(QCoreApplication::arguments())))
        exitWithError(parser, parser.errorText());
    if (parser.isSet(setup.help))
        parser.showHelp(0);
    if (parser.isSet(setup.version))
        parser.showVersion();
    if (!parser.positionalArguments().isEmpty())
        exitWithError(parser, QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()));

    processParseResults(parser);

    if (qobject_cast<QApplication *>(m_app.get())) {
        const QPixmap splash = getSplashPixmap();
        if (!splash.isNull()) {
            m_splash = std::make_unique<QSplashScreen>(splash);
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
    // A termination signal ends a run the way the Quit action does.
    QuitRequest::watchUnixSignals();
    return m_app->exec();
}

void DaqGuiApp::initSingleInstance()
{
    init();
    if (isPrintConfig())
        printConfigMap();
    RunGuard::runSingleOrExit();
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
    std::fputs(qPrintable(QStringLiteral("%1: %2\n\n").arg(program, text)), stderr);
    if (QCoreApplication::instance())
        std::fputs(qPrintable(parser.helpText()), stderr);
    std::fflush(stderr);
    std::exit(exitCode);
}

void DaqGuiApp::setupOptions()
{
    commandLineOptions.append(qem::options::frameworkCommandLineOptions(hasConfigSelectorOption()));
}

void DaqGuiApp::processParseResults(QCommandLineParser &parser)
{
    QString error;
    const auto values = qem::options::readFrameworkOptions(parser, hasConfigSelectorOption(), &error);
    if (!values)
        exitWithError(parser, error);
    FrameworkOptions::instance() = values->options;
    Globals::instance().editAnyState = values->editAnyState;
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
