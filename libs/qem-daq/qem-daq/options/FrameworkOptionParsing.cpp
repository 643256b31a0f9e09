/*
 * Turns the command line shared by the programs into checked option values, and makes the folders
 * those values name. Two functions rewrite the raw argument list before a QCommandLineParser sees
 * it, one declares the options, and readFrameworkOptions() reads the parsed result through the
 * small parsers for ports, hosts, addresses, names and stored versions. Reading touches neither
 * the file system nor the network; the folder checks come apart from it and leave nothing behind,
 * and only makeOptionFolders() creates anything lasting. Failures come back as an empty optional
 * or false, with the reason written through an error pointer.
 */
#include "FrameworkOptionParsing.h"

#include <qem-daq/options/ConfigNameCheck.h>
#include <qem-daq/options/SimulateOption.h>

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QHostInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace qem::options {

namespace {

// A caller that needs only the yes or no may pass null for the text.
void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// Only ASCII digits count, and at least one is needed. Qt's own number conversion also takes a
// sign and surrounding spaces, which is why parsePort() asks here as well.
bool isDecimal(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// Checks the form only and looks nothing up. A label has 1 to 63 characters, one at each end and
// up to 61 between them, and a hyphen may stand only inside. An empty label fails, so "a..b" and
// "host1." are refused.
bool isHostName(const QString &text)
{
    static const QRegularExpression label(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?$"));
    if (text.isEmpty() || text.size() > 253)
        return false;
    const QStringList labels = text.split(QLatin1Char('.'));
    for (const QString &part : labels)
        if (!label.match(part).hasMatch())
            return false;
    return true;
}

// Makes dir and each missing folder above it; false with the reason: the system's, or the path on
// the way that is not a folder.
bool makeFolder(const QString &dir, QString *reason)
{
    // Climbs from the wanted folder to the nearest path that exists. Prepending keeps the
    // outermost folder first: for /data/a/b with only /data present the list is /data/a,
    // /data/a/b, the order in which mkdir can make them.
    QStringList missing;
    QFileInfo at(QDir(dir).absolutePath());
    while (!at.exists() && !at.isRoot()) {
        missing.prepend(at.absoluteFilePath());
        at = QFileInfo(at.absolutePath());
    }
    // The climb ends at whatever exists, which may be a plain file. Nothing has been made yet at
    // this point, so a refusal here leaves the disk as it was.
    if (!at.isDir()) {
        *reason = QStringLiteral("'%1' is not a directory").arg(at.absoluteFilePath());
        return false;
    }
    for (const QString &folder : missing) {
        // EEXIST is no failure: another process may have made the folder since the climb. The mode
        // is narrowed by the process's umask, and errno must be read before any other call can
        // change it.
        if (::mkdir(QFile::encodeName(folder).constData(), 0777) != 0 && errno != EEXIST) {
            *reason = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
    }
    return true;
}

// Whether dir could be made, without making it: the nearest folder above it that exists takes a
// new folder (a probe, removed at once; permissions do not stop root, only a real one tells).
bool folderCanBeMade(const QString &dir, QString *reason)
{
    // The same climb as in makeFolder(), but only the nearest existing folder is tested, as the
    // levels below it would be new ones made by this program.
    QFileInfo at(QDir(dir).absolutePath());
    while (!at.exists() && !at.isRoot())
        at = QFileInfo(at.absolutePath());
    if (!at.isDir()) {
        *reason = QStringLiteral("'%1' is not a directory").arg(at.absoluteFilePath());
        return false;
    }
    // mkdtemp() writes the name it chose over the XXXXXX in this buffer. The bytes must therefore
    // be writable, and the rmdir() below finds the real folder through the same buffer.
    QByteArray probe = QFile::encodeName(QDir(at.absoluteFilePath()).filePath(QStringLiteral(".qem-daq-folder-probe-XXXXXX")));
    if (!::mkdtemp(probe.data())) {
        *reason = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    ::rmdir(probe.constData());
    return true;
}

// Control characters of a value are written as \xNN, so an error line stays one readable line.
QString optionError(const char *name, const QString &value, const QString &reason)
{
    // The whole sentence is escaped, not just the value, because the reason often quotes the value
    // again. Passing the three strings to one arg() call fills the places in a single pass, so a
    // value that contains "%2" is not taken for a place.
    return printableName(QStringLiteral("invalid value '%1' for --%2: %3").arg(value, QLatin1String(name), reason));
}

} // namespace

// Reads a port between `lowest` and 65535; a caller that passes 0 admits port 0 too. Base 10 is
// fixed, so "0080" is 80 and not octal. "+80" and " 80" would convert but fail isDecimal(), while
// "70000" converts and fails the range test, which also makes the narrowing to quint16 lossless.
std::optional<quint16> parsePort(const QString &text, QString *error, quint16 lowest)
{
    bool ok = false;
    const uint value = text.toUInt(&ok, 10);
    if (!ok || !isDecimal(text)) {
        setError(error, QStringLiteral("'%1' is not a decimal port number").arg(text));
        return std::nullopt;
    }
    if (value < lowest || value > 65535) {
        setError(error, QStringLiteral("port %1 is outside %2..65535").arg(text).arg(lowest));
        return std::nullopt;
    }
    return quint16(value);
}

// An address literal is returned without a lookup. For a name, QHostInfo::fromName() blocks the
// calling thread until the lookup ends, and the first address found is used. The result is a null
// address when the host is empty or cannot be resolved, so callers have to test for that.
QHostAddress resolveHost(const QString &host)
{
    QHostAddress address;
    if (host.isEmpty() || address.setAddress(host))
        return address;
    const QHostInfo info = QHostInfo::fromName(host);
    return info.addresses().isEmpty() ? QHostAddress() : info.addresses().constFirst();
}

// Tells three forms apart: a leading "[" means a bracketed IPv6 address with an optional port,
// more than one colon a bare IPv6 address, and anything else a host with an optional port. The
// host is returned as text and not resolved; resolveHost() is the step for that.
std::optional<HostPort> parseHostPort(const QString &text, std::optional<quint16> defaultPort, QString *error)
{
    QString host;
    QString portText;
    bool hasPort = false;
    if (text.startsWith(QLatin1Char('['))) {
        const int close = text.indexOf(QLatin1Char(']'));
        if (close < 0) {
            setError(error, QStringLiteral("'%1' lacks the closing ']'").arg(text));
            return std::nullopt;
        }
        // For "[::1]:5000" the bracket closes at index 4, so the host is "::1", the rest is
        // ":5000" and the port text becomes "5000". After the bracket only nothing or a colon may
        // follow.
        host = text.mid(1, close - 1);
        const QString rest = text.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':'))) {
                setError(error, QStringLiteral("unexpected '%1' after the address").arg(rest));
                return std::nullopt;
            }
            hasPort = true;
            portText = rest.mid(1);
        }
        if (QHostAddress(host).protocol() != QAbstractSocket::IPv6Protocol) {
            setError(error, QStringLiteral("'%1' is not an IPv6 address").arg(host));
            return std::nullopt;
        }
    } else if (text.count(QLatin1Char(':')) > 1) {
        // A bare IPv6 address: a port needs the bracket form.
        host = text;
        if (QHostAddress(host).protocol() != QAbstractSocket::IPv6Protocol) {
            setError(error, QStringLiteral("'%1' is not an IPv6 address (write [ADDR]:PORT)").arg(text));
            return std::nullopt;
        }
    } else {
        const int colon = text.indexOf(QLatin1Char(':'));
        host = colon < 0 ? text : text.left(colon);
        // The colon alone decides that a port was given. "host1:" thus fails in parsePort() on the
        // empty text instead of quietly taking the default port.
        if (colon >= 0) {
            hasPort = true;
            portText = text.mid(colon + 1);
        }
        if (host.isEmpty()) {
            setError(error, QStringLiteral("the host is missing"));
            return std::nullopt;
        }
        // A name only has to look like one here; whether it exists shows when it is resolved.
        if (QHostAddress(host).isNull() && !isHostName(host)) {
            setError(error, QStringLiteral("'%1' is neither an IP address nor a host name").arg(host));
            return std::nullopt;
        }
    }

    HostPort result;
    result.host = host;
    if (hasPort) {
        QString portError;
        const auto port = parsePort(portText, &portError);
        if (!port) {
            setError(error, portError);
            return std::nullopt;
        }
        result.port = *port;
    } else if (defaultPort) {
        // The default counts only when no port was written. Without a default the port is
        // compulsory, so a bare "::1" is accepted for one option and refused for another.
        result.port = *defaultPort;
    } else {
        setError(error, QStringLiteral("the port is missing (write HOST:PORT)"));
        return std::nullopt;
    }
    return result;
}

// Takes a literal IPv4 or IPv6 address and no host names. Comparing with the trimmed text refuses
// surrounding spaces rather than dropping them.
std::optional<QHostAddress> parseAddress(const QString &text, QString *error)
{
    const QString trimmed = text.trimmed();
    QHostAddress address;
    if (trimmed.isEmpty() || trimmed != text || !address.setAddress(trimmed)) {
        setError(error, QStringLiteral("'%1' is not an IP address").arg(text));
        return std::nullopt;
    }
    return address;
}

std::optional<QList<QHostAddress>> parseAddressList(const QString &text, QString *error)
{
    QList<QHostAddress> result;
    const QStringList items = text.split(QLatin1Char(','));
    for (const QString &item : items) {
        if (item.isEmpty()) {
            setError(error, QStringLiteral("empty address in the list"));
            return std::nullopt;
        }
        const auto address = parseAddress(item, error);
        if (!address)
            return std::nullopt;
        result.append(*address);
    }
    return result;
}

// configNameError() refuses the same characters in its own words, so a change to the forbidden set
// concerns both. The slash matters here for another reason too: parseStoredVersionRequest() splits
// NAME/KEY at it.
bool isValidName(const QString &text, QString *error)
{
    if (text.isEmpty()) {
        setError(error, QStringLiteral("the name is empty"));
        return false;
    }
    if (text.size() > maxNameLength) {
        setError(error, QStringLiteral("the name is longer than %1 characters").arg(maxNameLength));
        return false;
    }
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control) {
            setError(error, QStringLiteral("the name holds a control character"));
            return false;
        }
        if (c == QLatin1Char('/') || c == QLatin1Char('+') || c == QLatin1Char('#')) {
            setError(error, QStringLiteral("the name holds '%1'").arg(c));
            return false;
        }
    }
    return true;
}

// QGuiApplication takes these options out of the arguments itself. Without one they would reach
// QCommandLineParser, which reports options it does not know as errors. The program name at index
// 0 and arguments without a leading dash are kept.
QStringList removeQtGuiArguments(const QStringList &arguments)
{
    static const QSet<QString> withValue = {
        QStringLiteral("platform"),        QStringLiteral("platformpluginpath"), QStringLiteral("platformtheme"),
        QStringLiteral("plugin"),          QStringLiteral("qwindowgeometry"),    QStringLiteral("qwindowicon"),
        QStringLiteral("qwindowtitle"),    QStringLiteral("session"),            QStringLiteral("style"),
        QStringLiteral("stylesheet"),      QStringLiteral("display"),            QStringLiteral("geometry"),
        QStringLiteral("title"),
    };
    static const QSet<QString> withoutValue = {
        QStringLiteral("reverse"), QStringLiteral("widgetcount"), QStringLiteral("nograb"),
        QStringLiteral("dograb"),  QStringLiteral("sync"),
    };
    QStringList result;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        if (i == 0 || !arg.startsWith(QLatin1Char('-'))) {
            result << arg;
            continue;
        }
        const QString name = arg.mid(arg.startsWith(QLatin1String("--")) ? 2 : 1);
        // Skips the value along with its option: "prog -platform offscreen --x" becomes "prog
        // --x". An option that needs a value but stands last is kept, so the parser still gets to
        // report it.
        if (withValue.contains(name) && i + 1 < arguments.size())
            ++i;
        else if (!withoutValue.contains(name))
            result << arg;
    }
    return result;
}

// Judges from the arguments and the environment alone whether a window could be shown; no
// connection to a display is tried. An argument overrides QT_QPA_PLATFORM, and of several the last
// one counts.
bool displayAvailable(const QStringList &arguments, const QProcessEnvironment &environment)
{
    QString platform = environment.value(QStringLiteral("QT_QPA_PLATFORM"));
    bool displayArgument = false;
    // The loop ends one short of the last argument because both options need a value after them.
    for (int i = 1; i + 1 < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        if (!arg.startsWith(QLatin1Char('-')))
            continue;
        const QString name = arg.mid(arg.startsWith(QLatin1String("--")) ? 2 : 1);
        if (name == QLatin1String("platform"))
            platform = arguments.at(i + 1);
        else if (name == QLatin1String("display"))
            displayArgument = !arguments.at(i + 1).isEmpty();
    }
    // With no platform named, the check assumes X11 and so depends on DISPLAY or a display
    // argument.
    if (platform.isEmpty())
        platform = QStringLiteral("xcb");
    // "wayland;xcb": the first that works; "xcb:option=value": the name before the options.
    const QStringList names = platform.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // One usable entry is enough. For "wayland;xcb" with only DISPLAY set, the first entry finds
    // no WAYLAND_DISPLAY and the loop goes on to the second, which succeeds.
    for (const QString &entry : names) {
        const QString name = entry.section(QLatin1Char(':'), 0, 0);
        if (name == QLatin1String("xcb")) {
            if (displayArgument || !environment.value(QStringLiteral("DISPLAY")).isEmpty())
                return true;
        } else if (name.startsWith(QLatin1String("wayland"))) {
            if (!environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty())
                return true;
        } else {
            // Other platforms, such as "offscreen", are taken to need no display server.
            return true;
        }
    }
    return false;
}

// Splits at the first slash, which is unambiguous because a name may not contain one. "default/4"
// gives the name "default" and key 4; "default" alone leaves the key unset. "a/b/4" fails, since
// "b/4" is no number.
std::optional<StoredVersionRequest> parseStoredVersionRequest(const QString &text, QString *error)
{
    const int slash = text.indexOf(QLatin1Char('/'));
    StoredVersionRequest request{slash < 0 ? text : text.left(slash), std::nullopt};
    QString problem;
    if (!isValidName(request.name, &problem)) {
        setError(error, problem);
        return std::nullopt;
    }
    if (slash >= 0) {
        const QString keyText = text.mid(slash + 1);
        bool ok = false;
        const ConfigKey key = keyText.toInt(&ok, 10);
        static const QRegularExpression decimal(QStringLiteral("^-?[0-9]+$"));
        // The pattern refuses what toInt() would let through, such as "+4" or a leading space. An
        // empty key, as in "default/", already fails the conversion, and so does a number too
        // large for an int.
        if (!ok || !decimal.match(keyText).hasMatch() || key < -1) {
            setError(error, QStringLiteral("'%1' is not a configuration key (a decimal number, -1 or more)").arg(keyText));
            return std::nullopt;
        }
        request.key = key;
    }
    return request;
}

// Writes the form that parseStoredVersionRequest() reads: "default" and 4 give "default/4".
QString storedVersionName(const QString &name, ConfigKey key)
{
    return name + QLatin1Char('/') + QString::number(key);
}

// QCommandLineParser has no option whose value may be left out, so this splits the option in two
// before parsing: a plain flag and a hidden option that carries the value. It has to run on the
// raw arguments, because the flag is declared without a value and the parser would refuse
// "--print-config=default/4".
QStringList takePrintConfigValue(const QStringList &arguments)
{
    static const QRegularExpression option(QStringLiteral("^--?print-config(=(.*))?$"),
                                           QRegularExpression::DotMatchesEverythingOption);
    QStringList result;
    for (int i = 0; i < arguments.size(); ++i) {
        const QRegularExpressionMatch match = i > 0 ? option.match(arguments.at(i)) : QRegularExpressionMatch();
        if (!match.hasMatch()) {
            result << arguments.at(i);
            continue;
        }
        result << QStringLiteral("--%1").arg(QLatin1String(printConfig));
        // Group 1 includes the equals sign, so "--print-config=" still counts as having a value.
        // The empty value is passed on and later refused as an empty name, instead of being taken
        // for the plain flag.
        if (match.capturedLength(1) > 0) {
            result << QStringLiteral("--%1").arg(QLatin1String(printConfigVersion)) << match.captured(2);
        } else if (i + 1 < arguments.size() && !arguments.at(i + 1).startsWith(QLatin1Char('-'))) {
            result << QStringLiteral("--%1").arg(QLatin1String(printConfigVersion)) << arguments.at(++i);
        }
    }
    return result;
}

// Declares what readFrameworkOptions() later asks the parser for. Both need the same
// withConfigSelector: QCommandLineParser warns when asked about an option that was not declared.
QList<QCommandLineOption> frameworkCommandLineOptions(bool withConfigSelector, quint16 defaultRcPort,
                                                      const QSet<DeviceId> &boardKinds)
{
    // Without known kinds the help text leaves out the hint, and no example is built from an empty
    // set.
    const QString simulatedKinds = boardKinds.isEmpty()
        ? QString()
        : QStringLiteral(" (kinds %1; for example %2)").arg(simulatedKindList(boardKinds), simulateExample(boardKinds));
    QList<QCommandLineOption> list;
    list << QCommandLineOption(QLatin1String(noGui), QStringLiteral("Run without windows (remote control only)."));
    list << QCommandLineOption(QLatin1String(printConfig),
                               QStringLiteral("Print the stored configurations, or with a value NAME or NAME/KEY "
                                              "the text of that stored version (without KEY the newest); the "
                                              "start goes on."));
    // Kept out of the help because users do not type it; takePrintConfigValue() inserts it.
    QCommandLineOption version(QLatin1String(printConfigVersion), QString(), QStringLiteral("NAME[/KEY]"));
    version.setFlags(QCommandLineOption::HiddenFromHelp);
    list << version;
    if (withConfigSelector)
        list << QCommandLineOption(QLatin1String(config), QStringLiteral("Select the stored configuration NAME."),
                                   QStringLiteral("NAME"));
    list << QCommandLineOption(QLatin1String(site), QStringLiteral("Site name of this program."), QStringLiteral("NAME"));
    list << QCommandLineOption(QLatin1String(instance), QStringLiteral("Instance name of this program."),
                               QStringLiteral("NAME"));
    list << QCommandLineOption(QLatin1String(db), QStringLiteral("Configuration database file."), QStringLiteral("PATH"));
    list << QCommandLineOption(QLatin1String(simulate),
                               QStringLiteral("Simulate BOARDS: N boards of the program's first kind, or "
                                              "KIND:SERIAL,... in hex%1.")
                                   .arg(simulatedKinds),
                               QStringLiteral("BOARDS"));
    list << QCommandLineOption(QLatin1String(rcListen), QStringLiteral("Run-control listen address (default 127.0.0.1)."),
                               QStringLiteral("ADDR"));
    list << QCommandLineOption(QLatin1String(rcAllow),
                               QStringLiteral("Run-control peers allowed (needed for a non-loopback listen address)."),
                               QStringLiteral("ADDR[,ADDR...]"));
    list << QCommandLineOption(QLatin1String(rcPort), QStringLiteral("Run-control port (default %1; 0: any free port).").arg(defaultRcPort),
                               QStringLiteral("N"));
    list << QCommandLineOption(QLatin1String(mqtt),
                               QStringLiteral("Publish messages to the MQTT broker HOST (port default %1).")
                                   .arg(defaultMqttPort),
                               QStringLiteral("HOST[:PORT]"));
    list << QCommandLineOption(QLatin1String(metrics), QStringLiteral("Send metrics over UDP to HOST:PORT."),
                               QStringLiteral("HOST:PORT"));
    list << QCommandLineOption(QLatin1String(announce),
                               QStringLiteral("Announce the program as JSON datagrams over UDP to HOST:PORT."),
                               QStringLiteral("HOST:PORT"));
    list << QCommandLineOption(QLatin1String(dumpDir), QStringLiteral("Write data-stream dump files into DIR."),
                               QStringLiteral("DIR"));
    list << QCommandLineOption(QLatin1String(editAnyState),
                               QStringLiteral("Keep configuration editors enabled in every run state."));
    list << QCommandLineOption(QLatin1String(verbose), QStringLiteral("Log debug lines as well (default: info and above)."));
    return list;
}

// Expects a parser that has already processed the arguments. Stops at the first invalid value and
// then returns nothing, so a caller never gets half-read options. Options that were not given keep
// the defaults of FrameworkOptions.
std::optional<FrameworkOptionValues> readFrameworkOptions(const QCommandLineParser &parser, bool withConfigSelector,
                                                          const QSet<DeviceId> &boardKinds, QString *error)
{
    FrameworkOptionValues values;
    FrameworkOptions &o = values.options;
    QString reason;
    // Captures `reason` by reference and reads it when called, so the reason has to be set before
    // each use. The nullopt it returns converts to the function's own return type.
    auto fail = [&](const char *name, const QString &value) {
        setError(error, optionError(name, value, reason));
        return std::nullopt;
    };

    o.noGui = parser.isSet(QLatin1String(noGui));
    o.printConfig = parser.isSet(QLatin1String(printConfig));
    // The hidden option implies the visible one. Its value is checked here but kept as text, and
    // an error names the visible option because that is what the user typed.
    if (parser.isSet(QLatin1String(printConfigVersion))) {
        o.printConfigVersion = parser.value(QLatin1String(printConfigVersion));
        o.printConfig = true;
        if (!parseStoredVersionRequest(o.printConfigVersion, &reason))
            return fail(printConfig, o.printConfigVersion);
    }
    values.editAnyState = parser.isSet(QLatin1String(editAnyState));
    values.verbose = parser.isSet(QLatin1String(verbose));

    struct NameOption
    {
        const char *name;
        QString *target;
    };
    const NameOption names[] = {{config, &o.configName}, {site, &o.siteName}, {instance, &o.instanceName}};
    for (const NameOption &n : names) {
        // This compares pointers, not text. It works because the table above holds the constant
        // itself; a copy of the string in the table would not match.
        if (n.name == config && !withConfigSelector)
            continue;
        if (!parser.isSet(QLatin1String(n.name)))
            continue;
        const QString value = parser.value(QLatin1String(n.name));
        if (!isValidName(value, &reason))
            return fail(n.name, value);
        *n.target = value;
    }

    if (parser.isSet(QLatin1String(db))) {
        o.dbPath = parser.value(QLatin1String(db));
        // An explicit empty path is refused because makeOptionFolders() reads an empty dbPath as
        // "no path given".
        if (o.dbPath.isEmpty()) {
            reason = QStringLiteral("the path is empty");
            return fail(db, o.dbPath);
        }
    }
    if (parser.isSet(QLatin1String(simulate))) {
        o.simulate = parser.value(QLatin1String(simulate));
        // Checked as the simulation reads it; which of the kinds "N" boards take only matters later.
        constexpr DeviceId anyKind = 0xFF;
        const QList<DeviceId> kinds = boardKinds.isEmpty() ? QList<DeviceId>{anyKind}
                                                           : QList<DeviceId>(boardKinds.cbegin(), boardKinds.cend());
        const auto boards = parseSimulateOption(o.simulate, kinds, &reason);
        if (!boards || !simulatesOnlyKinds(*boards, boardKinds, &reason)) {
            // The reason is used as the whole message here, without the frame of optionError(),
            // but is still escaped to stay on one line.
            setError(error, printableName(reason));
            return std::nullopt;
        }
    }
    if (parser.isSet(QLatin1String(rcListen))) {
        const QString value = parser.value(QLatin1String(rcListen));
        const auto address = parseAddress(value, &reason);
        if (!address)
            return fail(rcListen, value);
        o.rcListen = *address;
    }
    if (parser.isSet(QLatin1String(rcAllow))) {
        const QString value = parser.value(QLatin1String(rcAllow));
        const auto list = parseAddressList(value, &reason);
        if (!list)
            return fail(rcAllow, value);
        o.rcAllow = *list;
    }
    if (!o.rcListen.isLoopback() && o.rcAllow.isEmpty()) {
        setError(error, QStringLiteral("--%1 %2 is not a loopback address: give the allowed peers with --%3")
                            .arg(QLatin1String(rcListen), o.rcListen.toString(), QLatin1String(rcAllow)));
        return std::nullopt;
    }
    if (parser.isSet(QLatin1String(rcPort))) {
        const QString value = parser.value(QLatin1String(rcPort));
        // 0: any free port, named in the log ("Remote control: listening on ... port N").
        const auto port = parsePort(value, &reason, 0);
        if (!port)
            return fail(rcPort, value);
        o.rcPort = *port;
    }
    struct HostPortOption
    {
        const char *name;
        std::optional<quint16> defaultPort;
        QString *host;
        quint16 *port;
    };
    // Only the MQTT broker has a default port. For the other two the empty default makes
    // parseHostPort() insist on HOST:PORT. Host and port are stored together, and only after the
    // whole value was accepted.
    const HostPortOption targets[] = {{mqtt, defaultMqttPort, &o.mqttHost, &o.mqttPort},
                                      {metrics, std::nullopt, &o.metricsHost, &o.metricsPort},
                                      {announce, std::nullopt, &o.announceHost, &o.announcePort}};
    for (const HostPortOption &t : targets) {
        if (!parser.isSet(QLatin1String(t.name)))
            continue;
        const QString value = parser.value(QLatin1String(t.name));
        const auto hostPort = parseHostPort(value, t.defaultPort, &reason);
        if (!hostPort)
            return fail(t.name, value);
        *t.host = hostPort->host;
        *t.port = hostPort->port;
    }
    if (parser.isSet(QLatin1String(dumpDir))) {
        o.dumpDir = parser.value(QLatin1String(dumpDir));
        if (o.dumpDir.isEmpty()) {
            reason = QStringLiteral("the directory is empty");
            return fail(dumpDir, o.dumpDir);
        }
    }
    return values;
}

// Tests the dump directory without leaving a trace. An existing one must accept a new file; a
// missing one passes when the nearest existing folder above it accepts a new folder.
// makeOptionFolders() does the actual creating.
bool checkDumpDir(const QString &dir, QString *error)
{
    const QFileInfo info(dir);
    if (info.exists() && !info.isDir()) {
        setError(error, optionError(dumpDir, dir, QStringLiteral("it is not a directory")));
        return false;
    }
    QString reason;
    if (!info.exists()) {
        if (folderCanBeMade(dir, &reason))
            return true;
        setError(error, optionError(dumpDir, dir, QStringLiteral("the directory cannot be created (%1)").arg(reason)));
        return false;
    }
    // Permissions do not stop root: only a real write tells.
    QTemporaryFile probe(QDir(dir).filePath(QStringLiteral(".qem-daq-write-probe-XXXXXX")));
    // open() creates the file under a unique name, and QTemporaryFile deletes it when `probe` goes
    // out of scope.
    if (!probe.open()) {
        setError(error, optionError(dumpDir, dir, QStringLiteral("the directory cannot be written (%1)").arg(probe.errorString())));
        return false;
    }
    return true;
}

// Looks at the folder of the database file, not at the file. A relative path counts from the
// current directory. A folder that exists passes without a write test; if a plain file stands in
// its place, folderCanBeMade() reports that as the reason.
bool checkDbFolder(const QString &file, QString *error)
{
    const QString folder = QFileInfo(file).absolutePath();
    QString reason;
    if (QFileInfo(folder).isDir() || folderCanBeMade(folder, &reason))
        return true;
    setError(error, optionError(db, file, QStringLiteral("its directory '%1' cannot be created (%2)").arg(folder, reason)));
    return false;
}

// Creates the folders for good, so it belongs after the checks. Folders that exist are left alone,
// which makes a second call harmless. The dump directory comes first and is not removed again if
// the database folder then fails.
bool makeOptionFolders(const FrameworkOptions &options, QString *error)
{
    QString reason;
    if (!options.dumpDir.isEmpty() && !QFileInfo(options.dumpDir).isDir() && !makeFolder(options.dumpDir, &reason)) {
        setError(error, optionError(dumpDir, options.dumpDir, QStringLiteral("the directory cannot be created (%1)").arg(reason)));
        return false;
    }
    // Only the folder is made here, not the database file. An empty dbPath yields an empty folder
    // name, which skips the step below.
    const QString dbFolder = options.dbPath.isEmpty() ? QString() : QFileInfo(options.dbPath).absolutePath();
    if (!dbFolder.isEmpty() && !QFileInfo(dbFolder).isDir() && !makeFolder(dbFolder, &reason)) {
        setError(error, optionError(db, options.dbPath,
                                    QStringLiteral("its directory '%1' cannot be created (%2)").arg(dbFolder, reason)));
        return false;
    }
    return true;
}

} // namespace qem::options
