#pragma once
// The framework's command-line options and the checks of their values. Pure functions: the
// application object only wires them to QCommandLineParser and to FrameworkOptions::instance().

#include "FrameworkOptions.h"

#include <lib-common/ConfigKey.h>
#include <lib-common/DeviceIndex.h>

#include <QCommandLineOption>
#include <QHostAddress>
#include <QList>
#include <QProcessEnvironment>
#include <QSet>
#include <QString>

#include <optional>

class QCommandLineParser;

namespace qem::options {

// Option names as given on the command line (without dashes).
inline constexpr char noGui[] = "no-gui";
inline constexpr char printConfig[] = "print-config";
// The value --print-config may take, as takePrintConfigValue() passes it to the parser (not in the help).
inline constexpr char printConfigVersion[] = "print-config-version";
inline constexpr char config[] = "config";
inline constexpr char site[] = "site";
inline constexpr char instance[] = "instance";
inline constexpr char db[] = "db";
inline constexpr char simulate[] = "simulate";
inline constexpr char rcListen[] = "rc-listen";
inline constexpr char rcAllow[] = "rc-allow";
inline constexpr char rcPort[] = "rc-port";
inline constexpr char mqtt[] = "mqtt";
inline constexpr char metrics[] = "metrics";
inline constexpr char dumpDir[] = "dump-dir";
inline constexpr char announce[] = "announce";
inline constexpr char editAnyState[] = "edit-any-state";
inline constexpr char verbose[] = "verbose";

inline constexpr quint16 defaultMqttPort = 1883;
inline constexpr int maxNameLength = 64;

struct HostPort
{
    QString host;
    quint16 port = 0;
};

// All values the framework options carry, as the application object stores them.
struct FrameworkOptionValues
{
    FrameworkOptions options;
    bool editAnyState = false;
    bool verbose = false;
};

// A TCP/UDP port, decimal, lowest..65535 (the error names that range).
std::optional<quint16> parsePort(const QString &text, QString *error = nullptr, quint16 lowest = 1);
// HOST[:PORT] or [IPv6]:PORT. Without a port, defaultPort is used; without a default the port is
// required. HOST is an IP address or a host name (letters, digits, '-', '.').
std::optional<HostPort> parseHostPort(const QString &text, std::optional<quint16> defaultPort,
                                      QString *error = nullptr);
// The address of HOST (literal or looked up); null when it has none.
QHostAddress resolveHost(const QString &host);
// A literal IPv4 or IPv6 address.
std::optional<QHostAddress> parseAddress(const QString &text, QString *error = nullptr);
// ADDR[,ADDR...]: one or more literal addresses; empty items are refused.
std::optional<QList<QHostAddress>> parseAddressList(const QString &text, QString *error = nullptr);
// A site, instance or configuration name: non-empty, at most maxNameLength characters, no control
// characters and none of "/", "+", "#".
bool isValidName(const QString &text, QString *error = nullptr);

// A stored configuration version asked for by name, and by key (without one, the newest of the name).
struct StoredVersionRequest
{
    QString name;
    std::optional<ConfigKey> key;
};
// "NAME" or "NAME/KEY" (a name holds no "/"); nothing, with *error set, when it is neither.
std::optional<StoredVersionRequest> parseStoredVersionRequest(const QString &text, QString *error = nullptr);
// "NAME/KEY": the stored version as --print-config takes it, and as the window names it.
QString storedVersionName(const QString &name, ConfigKey key);

// --print-config takes a value or none, which QCommandLineParser cannot express: "--print-config=V"
// and "--print-config V" (V not an option; the programs take no other arguments) become
// "--print-config --print-config-version V". One or two leading dashes.
QStringList takePrintConfigValue(const QStringList &arguments);

// The command line without the arguments that Qt's GUI application consumes itself ("-platform
// offscreen", "-style X", "-reverse", ...; one or two leading dashes), so that a program started
// without windows accepts them as well.
QStringList removeQtGuiArguments(const QStringList &arguments);

// Whether a Qt GUI application started with these arguments and this environment finds a display:
// the platform named by "-platform" or QT_QPA_PLATFORM (else xcb); xcb needs DISPLAY (or "-display"),
// wayland WAYLAND_DISPLAY. Other platforms (offscreen, minimal, ...) need none.
bool displayAvailable(const QStringList &arguments, const QProcessEnvironment &environment);

// The framework options in the order the help lists them; --config only with the selector. The help
// of --rc-port names defaultRcPort, that of --simulate the board kinds the program operates (none:
// no example).
QList<QCommandLineOption> frameworkCommandLineOptions(bool withConfigSelector, quint16 defaultRcPort,
                                                      const QSet<DeviceId> &boardKinds = {});

// Reads the framework options from a parser that has parsed a command line holding
// frameworkCommandLineOptions(withConfigSelector). On a bad value returns nothing and sets error
// to a text naming the option and the reason. --simulate takes only boards of boardKinds (any kind
// when empty).
std::optional<FrameworkOptionValues> readFrameworkOptions(const QCommandLineParser &parser,
                                                          bool withConfigSelector, const QSet<DeviceId> &boardKinds,
                                                          QString *error);

// Whether the dump directory can be used, making nothing: one that exists takes a probe file, a
// missing one could be made; false with the error naming the option and the folder.
bool checkDumpDir(const QString &dir, QString *error);
// Whether the folder of the --db file is there or could be made, making nothing; false with the
// error naming the option and the folder. Whether the file itself can be used is the store's to find.
bool checkDbFolder(const QString &file, QString *error);
// Makes the dump directory and the --db file's folder where missing, once the start is known to go
// on (checkDumpDir() and checkDbFolder() passed, the run-control port open); false with the error
// as those give it.
bool makeOptionFolders(const FrameworkOptions &options, QString *error);

} // namespace qem::options
