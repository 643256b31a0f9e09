#pragma once
// The framework's command-line settings, filled once by DaqGuiApp::init() and read by the services
// (configuration store, run-control server, publishers, simulation). Tests fill it directly.

#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <optional>

struct FrameworkOptions
{
    bool noGui = false;
    bool printConfig = false;
    QString printConfigVersion;      // --print-config NAME[/KEY] (empty: the listing)
    QString configName;              // --config NAME (empty: the stored selection or "default")
    QString siteName;                // --site
    QString instanceName;            // --instance
    QString dbPath;                  // --db PATH (empty: the default store)
    QString simulate;                // --simulate BOARDS ("N" or "KIND:SERIAL,..."), empty: off
    QHostAddress rcListen = QHostAddress(QHostAddress::LocalHost); // --rc-listen
    QList<QHostAddress> rcAllow;     // --rc-allow
    std::optional<quint16> rcPort;   // --rc-port (default 33000 + program kind)
    QString mqttHost;                // --mqtt HOST[:PORT] (empty: publishing off)
    quint16 mqttPort = 1883;
    QString metricsHost;             // --metrics HOST:PORT (empty: metrics off)
    quint16 metricsPort = 0;
    QString dumpDir;                 // --dump-dir DIR (empty: no dump files)
    QString announceHost;            // --announce HOST:PORT (empty: the program announces nothing)
    quint16 announcePort = 0;

    bool simulated() const { return !simulate.isEmpty(); }

    static FrameworkOptions &instance()
    {
        static FrameworkOptions options;
        return options;
    }
};
