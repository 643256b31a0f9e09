/*
 * Extends the framework's application with the -p / --pcb_ch switch and registers the
 * configuration's meta types and converters. setupOptions offers the switch and
 * processParseResults copies it into pcbChEnabled, so the flag stays false until the command line
 * has been parsed.
 */
#include "KivraApp.h"

#include <qem-daq/config/AbstractConfigConverter.h>

#include <lib-common/BaseDeviceAppConfig.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QPixmap>

KivraApp::KivraApp(int &argc, char **argv)
    : DaqGuiApp(argc, argv),
      pcbChOption(QStringList{QStringLiteral("p"), QStringLiteral("pcb_ch")},
                  QCoreApplication::translate("KivraApp", "enable switching to PCB ch"))
{
    pcbChEnabled = false;
}

KivraApp::~KivraApp() = default;

void KivraApp::setupOptions()
{
    DaqGuiApp::setupOptions();
    commandLineOptions.append(pcbChOption);
}

void KivraApp::processParseResults(QCommandLineParser &parser)
{
    DaqGuiApp::processParseResults(parser);
    pcbChEnabled = parser.isSet(pcbChOption);
}

bool KivraApp::hasConfigSelectorOption() const
{
    return true;
}

QPixmap KivraApp::getSplashPixmap() const
{
    return QPixmap(QStringLiteral(":/kivra-splash_v1.png"));
}

void registerKivraConfigConverters()
{
    // The lambda initialises a function-local static, so it runs on the first call only, and a
    // second thread calling meanwhile waits until it is done.
    static const bool registered = [] {
        qRegisterMetaType<BaseDeviceAppConfig>("BaseDeviceAppConfig");
        AbstractConfigConverter<BaseDeviceAppConfig>::registerSubTypes();
        AbstractConfigConverter<BaseDeviceAppConfig>::registerJsonConverters();
        return true;
    }();
    Q_UNUSED(registered)
}
