/*
 * Adds the remote-control port option to the framework's command line and stores its parsed value.
 * The option is appended after the base class has set up its own, and its value is read after the
 * base class has handled the parse results.
 */
#include "OvikApp.h"

#include <QCommandLineParser>
#include <QDebug>
#include <QPixmap>

#include <limits>

std::optional<quint16> parseTelnetRcPort(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    // Digits are checked one by one because toUInt() would also take a plus sign or surrounding
    // spaces; "+5000" is refused here.
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    bool ok = false;
    const uint port = text.toUInt(&ok, 10);
    // A number too big for uint clears ok; 65536 converts but fails the upper limit.
    if (!ok || port < 1 || port > std::numeric_limits<quint16>::max())
        return std::nullopt;
    return quint16(port);
}

OvikApp::OvikApp(int &argc, char **argv)
    : DaqGuiApp(argc, argv),
      telnetRcPortOption(QStringLiteral("telnetRcPort"), QStringLiteral("Set port number for Zelvane's RemoteControl"),
                         QStringLiteral("telnetRcPort"))
{}

OvikApp::~OvikApp() = default;

void OvikApp::setupOptions()
{
    DaqGuiApp::setupOptions();
    commandLineOptions.append(telnetRcPortOption);
}

void OvikApp::processParseResults(QCommandLineParser &parser)
{
    DaqGuiApp::processParseResults(parser);
    if (!parser.isSet(telnetRcPortOption))
        return;
    const QString value = parser.value(telnetRcPortOption);
    const std::optional<quint16> port = parseTelnetRcPort(value);
    telnetRcPortSet = true;
    if (!port) {
        // The option's documented behaviour: the help, and a clean exit.
        qWarning().noquote() << QStringLiteral("Invalid telnetRcPort (%1): a port number 1..65535 is expected").arg(value);
        showHelp(parser, 0);
    }
    // This relies on showHelp() ending the process, since a refused value leaves port empty.
    telnetRcPort = *port;
}

bool OvikApp::hasConfigSelectorOption() const
{
    return true;
}

QPixmap OvikApp::getSplashPixmap() const
{
    return QPixmap(QStringLiteral(":/icons/ovik2-splash.png"));
}
