/*
 * Checks how command-line text becomes framework options, at two levels. The parsers of single
 * values (port, host and port, address, address list, name) are called directly with one text per
 * data row, while the command-line tests go through the private helper parse(), which defines the
 * options, runs Qt's parser and reads the result. Both levels report failure as an empty optional
 * or false together with an error text, and the bad-value rows match a fragment of that text. Two
 * further tests cover the handling of Qt's own GUI arguments and whether a display can be reached.
 * The tests share no state, so they can run in any order.
 */
#include <qem-daq/options/FrameworkOptionParsing.h>

#include <QCommandLineParser>
#include <QtTest>

using namespace qem::options;

class tst_FrameworkOptionParsing : public QObject
{
    Q_OBJECT

private slots:
    void port_data();
    void port();
    void hostPort_data();
    void hostPort();
    void address_data();
    void address();
    void addressList_data();
    void addressList();
    void name_data();
    void name();
    void qtGuiArguments_data();
    void qtGuiArguments();

    void commandLineAllOptions();
    void commandLineDefaults();
    void commandLineBadValue_data();
    void commandLineBadValue();
    void configSelectorOnlyWhenOffered();
    void printConfigTakesAVersion_data();
    void printConfigTakesAVersion();
    void simulateTakesTheProgramsKinds_data();
    void simulateTakesTheProgramsKinds();
    void rcPortZeroTakesAnyPort();
    void verbose();
    void helpNamesTheDefaultRcPort();
    void displayAvailable_data();
    void displayAvailable();

private:
    // Gives nullopt with `error` filled if either Qt's parser or the reading of the values fails.
    // `error` must not be null, as it is written to directly. Leaving out `boardKinds` means an
    // empty set, which accepts boards of any kind.
    static std::optional<FrameworkOptionValues> parse(const QStringList &args, bool withConfigSelector,
                                                      QString *error, const QSet<DeviceId> &boardKinds = {});
};

std::optional<FrameworkOptionValues> tst_FrameworkOptionParsing::parse(const QStringList &args,
                                                                       bool withConfigSelector, QString *error,
                                                                       const QSet<DeviceId> &boardKinds)
{
    QCommandLineParser parser;
    // The port given here does not turn up as a parsed value: commandLineDefaults() expects rcPort
    // to stay unset when the option is absent.
    parser.addOptions(frameworkCommandLineOptions(withConfigSelector, 33018));
    // QCommandLineParser knows options with a value and options without one, but none with an
    // optional value, so takePrintConfigValue() has to rework the list before it is parsed. "prog"
    // fills the first place, which the parser skips as the program name; without it the first real
    // argument would be lost.
    if (!parser.parse(takePrintConfigValue(QStringList{QStringLiteral("prog")} + args))) {
        *error = parser.errorText();
        return std::nullopt;
    }
    // The same flag goes to the definition and to the reading, so both agree on whether --config
    // exists; Qt warns when a value is asked of an option that was not defined.
    return readFrameworkOptions(parser, withConfigSelector, boardKinds, error);
}

void tst_FrameworkOptionParsing::port_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    // Compared only for accepted texts; the 0 in the refused rows is a filler.
    QTest::addColumn<int>("port");
    QTest::newRow("plain") << "8080" << true << 8080;
    QTest::newRow("lowest") << "1" << true << 1;
    QTest::newRow("highest") << "65535" << true << 65535;
    // parsePort() refuses 0, yet --rc-port takes it (see rcPortZeroTakesAnyPort), so the lower
    // limit depends on the option and not on the port type.
    QTest::newRow("zero") << "0" << false << 0;
    QTest::newRow("too large") << "65536" << false << 0;
    QTest::newRow("negative") << "-1" << false << 0;
    // Qt's own number conversion takes a leading plus and surrounding blanks, so this row and the
    // next fail if the text is handed to it without a check for digits.
    QTest::newRow("plus sign") << "+80" << false << 0;
    QTest::newRow("spaces") << " 80" << false << 0;
    QTest::newRow("not number") << "x12" << false << 0;
    QTest::newRow("hex") << "0x50" << false << 0;
    QTest::newRow("empty") << "" << false << 0;
}

void tst_FrameworkOptionParsing::port()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(int, port);
    QString error;
    const auto parsed = parsePort(text, &error);
    // QCOMPARE leaves the function on a mismatch, so `parsed` is known to hold a value when it is
    // dereferenced below.
    QCOMPARE(parsed.has_value(), accepted);
    if (accepted)
        QCOMPARE(int(*parsed), port);
    else
        QVERIFY(!error.isEmpty());
}

void tst_FrameworkOptionParsing::hostPort_data()
{
    QTest::addColumn<QString>("text");
    // Whether the caller offers 1883 as the port to use when the text has none.
    QTest::addColumn<bool>("withDefault");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("errorPart");
    QTest::newRow("host default port") << "broker" << true << true << "broker" << 1883 << "";
    QTest::newRow("host and port") << "broker.lab:1884" << true << true << "broker.lab" << 1884 << "";
    QTest::newRow("ipv4 and port") << "10.0.0.1:8089" << false << true << "10.0.0.1" << 8089 << "";
    QTest::newRow("ipv6 bracket") << "[::1]:1883" << false << true << "::1" << 1883 << "";
    // The colons of a bare IPv6 address are not taken for a port separator: the whole text is the
    // host and the port is the default. To give a port as well, the address needs brackets, as in
    // the row above.
    QTest::newRow("ipv6 bare") << "::1" << true << true << "::1" << 1883 << "";
    QTest::newRow("port required") << "metrics-host" << false << false << "" << 0 << "port is missing";
    // A colon announces a port, so an empty one is an error even though a default is on offer;
    // only "broker" without the colon falls back to 1883.
    QTest::newRow("empty port") << "broker:" << true << false << "" << 0 << "not a decimal port";
    QTest::newRow("port zero") << "broker:0" << true << false << "" << 0 << "outside 1..65535";
    QTest::newRow("no host") << ":1883" << true << false << "" << 0 << "host is missing";
    QTest::newRow("space in host") << "bro ker" << true << false << "" << 0 << "neither an IP address";
    QTest::newRow("bad label") << "-broker" << true << false << "" << 0 << "neither an IP address";
    QTest::newRow("unclosed bracket") << "[::1:1883" << true << false << "" << 0 << "closing ']'";
    // Brackets are for IPv6 only; an IPv4 address inside them is refused although it would be
    // valid without them.
    QTest::newRow("ipv4 in bracket") << "[10.0.0.1]:80" << true << false << "" << 0 << "not an IPv6";
    QTest::newRow("junk after bracket") << "[::1]x" << true << false << "" << 0 << "unexpected";
    // More than one colon makes the text a bare IPv6 address, so the complaint is about the
    // address and not about "c" as a port.
    QTest::newRow("bad bare ipv6") << "a:b:c" << true << false << "" << 0 << "not an IPv6";
}

void tst_FrameworkOptionParsing::hostPort()
{
    QFETCH(QString, text);
    QFETCH(bool, withDefault);
    QFETCH(bool, accepted);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, errorPart);
    QString error;
    const auto parsed = parseHostPort(text, withDefault ? std::optional<quint16>(1883) : std::nullopt, &error);
    QCOMPARE(parsed.has_value(), accepted);
    if (accepted) {
        QCOMPARE(parsed->host, host);
        QCOMPARE(int(parsed->port), port);
    } else {
        QVERIFY2(error.contains(errorPart), qPrintable(error));
    }
}

void tst_FrameworkOptionParsing::address_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("ipv4") << "127.0.0.1" << true;
    QTest::newRow("any") << "0.0.0.0" << true;
    QTest::newRow("ipv6") << "::1" << true;
    // Only literal addresses count: even localhost is refused and no name is looked up.
    QTest::newRow("name") << "localhost" << false;
    QTest::newRow("octet too large") << "1.2.3.256" << false;
    // Blanks are refused, not trimmed.
    QTest::newRow("padded") << " 127.0.0.1" << false;
    QTest::newRow("empty") << "" << false;
}

void tst_FrameworkOptionParsing::address()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QString error;
    const auto parsed = parseAddress(text, &error);
    QCOMPARE(parsed.has_value(), accepted);
    if (accepted)
        QCOMPARE(*parsed, QHostAddress(text));
    else
        QVERIFY(error.contains(QLatin1String("is not an IP address")));
}

void tst_FrameworkOptionParsing::addressList_data()
{
    QTest::addColumn<QString>("text");
    // The number of addresses, or -1 for a list that must be refused; addressList() turns the sign
    // into the expected success.
    QTest::addColumn<int>("count");
    QTest::newRow("one") << "10.0.0.2" << 1;
    QTest::newRow("two") << "10.0.0.2,::1" << 2;
    QTest::newRow("trailing comma") << "10.0.0.2," << -1;
    QTest::newRow("only comma") << "," << -1;
    QTest::newRow("one bad") << "10.0.0.2,nohost" << -1;
}

void tst_FrameworkOptionParsing::addressList()
{
    QFETCH(QString, text);
    QFETCH(int, count);
    QString error;
    const auto parsed = parseAddressList(text, &error);
    QCOMPARE(parsed.has_value(), count >= 0);
    if (parsed)
        QCOMPARE(parsed->size(), count);
    else
        QVERIFY(!error.isEmpty());
}

void tst_FrameworkOptionParsing::name_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("plain") << "lab-2 hall" << true;
    QTest::newRow("64 characters") << QString(64, QLatin1Char('n')) << true;
    QTest::newRow("65 characters") << QString(65, QLatin1Char('n')) << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("slash") << "a/b" << false;
    QTest::newRow("plus") << "a+b" << false;
    QTest::newRow("hash") << "a#b" << false;
    QTest::newRow("tab") << "a\tb" << false;
    QTest::newRow("newline") << "a\nb" << false;
}

void tst_FrameworkOptionParsing::name()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QString error;
    QCOMPARE(isValidName(text, &error), accepted);
    // A valid name must leave the error text empty and an invalid one must fill it, so callers may
    // go by either.
    QCOMPARE(error.isEmpty(), accepted);
}

void tst_FrameworkOptionParsing::qtGuiArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("expected");
    // An option with a value goes together with that value: both "-platform" and "offscreen"
    // disappear.
    QTest::newRow("platform") << QStringList{"prog", "-platform", "offscreen", "--no-gui"}
                              << QStringList{"prog", "--no-gui"};
    // Either number of dashes is recognised. "--style" takes "fusion" with it while "-reverse" has
    // no value and goes alone, so "--site" right behind it stays: six arguments in, three out.
    QTest::newRow("double dash style") << QStringList{"prog", "--style", "fusion", "-reverse", "--site", "a"}
                                       << QStringList{"prog", "--site", "a"};
    // "style" has no dash here, so it is the value of --site and must not be mistaken for the Qt
    // option.
    QTest::newRow("value of ours kept") << QStringList{"prog", "--site", "style"} << QStringList{"prog", "--site", "style"};
    // The first argument is the program's name and is kept whatever it looks like.
    QTest::newRow("program name kept") << QStringList{"-style"} << QStringList{"-style"};
    // Left in place so that the command-line parser can report it as unknown.
    QTest::newRow("unknown kept") << QStringList{"prog", "--bogus"} << QStringList{"prog", "--bogus"};
}

void tst_FrameworkOptionParsing::qtGuiArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, expected);
    QCOMPARE(removeQtGuiArguments(arguments), expected);
}

void tst_FrameworkOptionParsing::commandLineAllOptions()
{
    QString error;
    // --print-config is followed directly by another option, so it must not swallow "--config" as
    // its value.
    const auto values = parse({"--no-gui", "--print-config", "--config", "beam test", "--site", "lab",
                               "--instance", "second", "--db", "/tmp/x.sqlite", "--simulate", "D8:1,D8:2",
                               "--rc-listen", "0.0.0.0", "--rc-allow", "10.0.0.5,10.0.0.6", "--rc-port", "33018",
                               "--mqtt", "broker:1884", "--metrics", "10.0.0.7:8089", "--dump-dir", "/tmp/dump",
                               "--announce", "10.0.0.8:5000", "--edit-any-state"},
                              true, &error);
    QVERIFY2(values, qPrintable(error));
    const FrameworkOptions &o = values->options;
    QVERIFY(o.noGui);
    QVERIFY(o.printConfig);
    QCOMPARE(o.configName, QStringLiteral("beam test"));
    QCOMPARE(o.siteName, QStringLiteral("lab"));
    QCOMPARE(o.instanceName, QStringLiteral("second"));
    QCOMPARE(o.dbPath, QStringLiteral("/tmp/x.sqlite"));
    // The board list is kept as the text given, not as parsed boards.
    QCOMPARE(o.simulate, QStringLiteral("D8:1,D8:2"));
    // Listening on all interfaces is accepted because --rc-allow is given too; without it the same
    // address is refused, as the row "open listen without allow" shows.
    QCOMPARE(o.rcListen, QHostAddress(QHostAddress::AnyIPv4));
    // The outer parentheses are needed: QCOMPARE is a macro, and the preprocessor would split its
    // arguments at the comma inside the braces.
    QCOMPARE(o.rcAllow, (QList<QHostAddress>{QHostAddress("10.0.0.5"), QHostAddress("10.0.0.6")}));
    // The optional is set although the number equals the default handed over in parse(): it tells
    // that a port was given, not that it differs.
    QCOMPARE(o.rcPort, std::optional<quint16>(33018));
    QCOMPARE(o.mqttHost, QStringLiteral("broker"));
    QCOMPARE(int(o.mqttPort), 1884);
    QCOMPARE(o.metricsHost, QStringLiteral("10.0.0.7"));
    QCOMPARE(int(o.metricsPort), 8089);
    QCOMPARE(o.announceHost, QStringLiteral("10.0.0.8"));
    QCOMPARE(int(o.announcePort), 5000);
    QCOMPARE(o.dumpDir, QStringLiteral("/tmp/dump"));
    QVERIFY(values->editAnyState);
}

void tst_FrameworkOptionParsing::commandLineDefaults()
{
    QString error;
    const auto values = parse({}, true, &error);
    QVERIFY2(values, qPrintable(error));
    const FrameworkOptions &o = values->options;
    QVERIFY(!o.noGui);
    QVERIFY(!o.printConfig);
    QVERIFY(o.configName.isEmpty());
    QVERIFY(!o.simulated());
    // The default is loopback only, which is why an empty list of allowed peers is no error here.
    QCOMPARE(o.rcListen, QHostAddress(QHostAddress::LocalHost));
    QVERIFY(o.rcAllow.isEmpty());
    // Tests that no port was given. A given port 0 would fail this line, as an optional holding 0
    // still counts as set.
    QVERIFY(!o.rcPort);
    QVERIFY(o.mqttHost.isEmpty());
    QVERIFY(o.metricsHost.isEmpty());
    QVERIFY(o.announceHost.isEmpty());
    QVERIFY(o.dumpDir.isEmpty());
    QVERIFY(!values->editAnyState);
    QVERIFY(!values->verbose);
}

void tst_FrameworkOptionParsing::rcPortZeroTakesAnyPort()
{
    QString error;
    const auto values = parse({"--rc-port", "0"}, false, &error);
    QVERIFY2(values, qPrintable(error));
    // Compared as an optional so that 0 is told apart from "not given"; both would look alike as a
    // plain number.
    QCOMPARE(values->options.rcPort, std::optional<quint16>(0));
}

void tst_FrameworkOptionParsing::verbose()
{
    QString error;
    const auto values = parse({"--verbose"}, false, &error);
    QVERIFY2(values, qPrintable(error));
    QVERIFY(values->verbose);
}

void tst_FrameworkOptionParsing::helpNamesTheDefaultRcPort()
{
    // 33029 differs from the port used in parse(), so a description with a fixed number in it
    // would not pass.
    for (const QCommandLineOption &option : frameworkCommandLineOptions(false, 33029))
        if (option.names().contains(QStringLiteral("rc-port")))
            QVERIFY2(option.description().contains(QStringLiteral("default 33029")), qPrintable(option.description()));
}

void tst_FrameworkOptionParsing::displayAvailable_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<bool>("available");
    QTest::newRow("nothing set") << QStringList{"prog"} << QStringList{} << false;
    QTest::newRow("x display") << QStringList{"prog"} << QStringList{"DISPLAY=:0"} << true;
    // A variable that is set but empty counts as not set.
    QTest::newRow("empty x display") << QStringList{"prog"} << QStringList{"DISPLAY="} << false;
    // The argument stands in for the missing DISPLAY variable.
    QTest::newRow("display argument") << QStringList{"prog", "-display", ":1"} << QStringList{} << true;
    QTest::newRow("offscreen") << QStringList{"prog"} << QStringList{"QT_QPA_PLATFORM=offscreen"} << true;
    QTest::newRow("platform argument") << QStringList{"prog", "-platform", "offscreen"} << QStringList{} << true;
    // The argument wins: xcb needs an X display and there is none. Had the environment's offscreen
    // been used, the answer would be true.
    QTest::newRow("argument over environment")
        << QStringList{"prog", "--platform", "xcb"} << QStringList{"QT_QPA_PLATFORM=offscreen"} << false;
    QTest::newRow("wayland without socket") << QStringList{"prog"} << QStringList{"QT_QPA_PLATFORM=wayland"} << false;
    QTest::newRow("wayland") << QStringList{"prog"} << QStringList{"QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=wayland-0"}
                             << true;
    // One usable entry of the list is enough: wayland fails for want of WAYLAND_DISPLAY, then xcb
    // succeeds through DISPLAY.
    QTest::newRow("fallback list") << QStringList{"prog"} << QStringList{"QT_QPA_PLATFORM=wayland;xcb", "DISPLAY=:0"}
                                   << true;
    // What follows the colon are options of the platform, so this is still xcb and still lacks a
    // display.
    QTest::newRow("platform options") << QStringList{"prog"} << QStringList{"QT_QPA_PLATFORM=xcb:nograb"} << false;
}

void tst_FrameworkOptionParsing::displayAvailable()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, environment);
    QFETCH(bool, available);
    // Starts empty instead of copying the system environment, so the result does not depend on the
    // machine that runs the test.
    QProcessEnvironment env;
    // Only the first '=' separates name and value: "DISPLAY=" gives an empty value, and a further
    // '=' would stay in the value.
    for (const QString &entry : environment)
        env.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
    // The full name is required: within the class, plain displayAvailable means the test slot of
    // the same name, which hides the function.
    QCOMPARE(qem::options::displayAvailable(arguments, env), available);
}

void tst_FrameworkOptionParsing::commandLineBadValue_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("errorPart");
    QTest::newRow("rc-port text") << QStringList{"--rc-port", "x12"} << "invalid value 'x12' for --rc-port";
    // 0 (any free port) is a value of --rc-port: the range named is the one it takes.
    QTest::newRow("rc-port range") << QStringList{"--rc-port", "65536"}
                                   << "for --rc-port: port 65536 is outside 0..65535";
    // The escape character becomes \x1b and the tab \x09, while the printable "[2J" between them
    // stays readable.
    QTest::newRow("control characters shown as \\xNN")
        << QStringList{"--site", QStringLiteral("a\x1b[2Jb\tc")}
        << "invalid value 'a\\x1b[2Jb\\x09c' for --site: the name holds a control character";
    QTest::newRow("control character in a board list")
        << QStringList{"--simulate", QStringLiteral("D8:1\x07")} << "\\x07";
    QTest::newRow("announce without port") << QStringList{"--announce", "10.0.0.8"} << "for --announce";
    QTest::newRow("rc-listen name") << QStringList{"--rc-listen", "somehost"} << "for --rc-listen";
    // The address is valid in itself; the error comes from looking at two options together.
    QTest::newRow("open listen without allow") << QStringList{"--rc-listen", "0.0.0.0"} << "give the allowed peers";
    QTest::newRow("rc-allow empty item") << QStringList{"--rc-allow", "10.0.0.1,"} << "for --rc-allow";
    QTest::newRow("mqtt port") << QStringList{"--mqtt", "broker:x"} << "for --mqtt";
    QTest::newRow("metrics without port") << QStringList{"--metrics", "host"} << "for --metrics: the port is missing";
    QTest::newRow("simulate count") << QStringList{"--simulate", "0"} << "--simulate: board count must be 1..64";
    QTest::newRow("simulate pair") << QStringList{"--simulate", "D8:xyz"} << "is not KIND:SERIAL in hex";
    // The text after the slash is checked apart from the name before it: "default" is fine, "x" is
    // not a key. The next row has it the other way round.
    QTest::newRow("print-config key") << QStringList{"--print-config=default/x"}
                                      << "invalid value 'default/x' for --print-config: 'x' is not a configuration key";
    QTest::newRow("print-config name") << QStringList{"--print-config", "a#b/3"} << "for --print-config: the name holds '#'";
    QTest::newRow("site slash") << QStringList{"--site", "a/b"} << "for --site: the name holds '/'";
    // An empty argument is a value that was given, so the option's own check refuses it; only a
    // list that ends after the option has a missing value.
    QTest::newRow("instance empty") << QStringList{"--instance", ""} << "for --instance: the name is empty";
    QTest::newRow("config hash") << QStringList{"--config", "a#"} << "for --config";
    QTest::newRow("db empty") << QStringList{"--db", ""} << "for --db: the path is empty";
    QTest::newRow("dump-dir empty") << QStringList{"--dump-dir", ""} << "for --dump-dir";
    // This text and the next are those of Qt's parser, passed on through the first error path of
    // parse().
    QTest::newRow("value missing") << QStringList{"--rc-port"} << "Missing value after '--rc-port'";
    QTest::newRow("unknown option") << QStringList{"--bogus"} << "Unknown option 'bogus'";
}

void tst_FrameworkOptionParsing::commandLineBadValue()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, errorPart);
    QString error;
    // --config is offered here so that its row fails on the value and not as an unknown option.
    const auto values = parse(arguments, true, &error);
    QVERIFY(!values);
    QVERIFY2(error.contains(errorPart), qPrintable(error));
    // Bad input is quoted in the message, so no raw control character may get from there to the
    // terminal. Newline and tab belong to this category too, which keeps every message on one
    // line.
    for (const QChar c : error)
        QVERIFY2(c.category() != QChar::Other_Control, qPrintable(error));
}

void tst_FrameworkOptionParsing::printConfigTakesAVersion_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("version"); // empty: the listing
    QTest::newRow("alone: the listing") << QStringList{"--print-config", "--no-gui"} << "";
    // In its default mode Qt's parser reads a single dash as a run of one-letter options, so this
    // spelling works only because the list is reworked beforehand.
    QTest::newRow("last, alone") << QStringList{"--no-gui", "-print-config"} << "";
    QTest::newRow("a name") << QStringList{"--print-config", "beam", "--no-gui"} << "beam";
    QTest::newRow("a name and key, one dash") << QStringList{"-print-config", "beam/12"} << "beam/12";
    // The quote and "%1" must come through unchanged; a further QString::arg() on a text holding
    // the name would replace "%1". The negative key -1 is accepted.
    QTest::newRow("with =") << QStringList{"--print-config=it's %1/-1"} << "it's %1/-1";
}

void tst_FrameworkOptionParsing::printConfigTakesAVersion()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, version);
    QString error;
    const auto values = parse(arguments, false, &error);
    QVERIFY2(values, qPrintable(error));
    QVERIFY(values->options.printConfig);
    QCOMPARE(values->options.printConfigVersion, version);
}

void tst_FrameworkOptionParsing::simulateTakesTheProgramsKinds_data()
{
    QTest::addColumn<QString>("boards");
    QTest::addColumn<QList<int>>("kinds");
    QTest::addColumn<QString>("errorPart"); // empty: accepted
    // Deliberately unsorted: the error text below lists D0, D3, D6, E2, and a QSet has no order of
    // its own, so the message has to sort them.
    const QList<int> ovik{0xD3, 0xE2, 0xD0, 0xD6};
    QTest::newRow("a count takes the program's kinds") << "3" << ovik << "";
    QTest::newRow("its own kinds, any case") << "d0:1,E2:2" << ovik << "";
    QTest::newRow("another family's board") << "89:1A" << ovik << "board kind 89 (89:1A); its kinds are D0, D3, D6, E2";
    // One foreign kind refuses the whole list, and the message names that entry, not the valid one
    // before it.
    QTest::newRow("one of them after its own") << "D0:1,FF:2" << ovik << "board kind FF (FF:2)";
    // An empty set lifts the restriction instead of forbidding every kind.
    QTest::newRow("kinds not given: any") << "89:1A" << QList<int>{} << "";
}

void tst_FrameworkOptionParsing::simulateTakesTheProgramsKinds()
{
    QFETCH(QString, boards);
    QFETCH(QList<int>, kinds);
    QFETCH(QString, errorPart);
    QSet<DeviceId> boardKinds;
    for (int kind : kinds)
        boardKinds.insert(DeviceId(kind));
    QString error;
    const auto values = parse({"--simulate", boards}, false, &error, boardKinds);
    QCOMPARE(bool(values), errorPart.isEmpty());
    // Has an effect for refused rows only, since every text contains the empty string.
    QVERIFY2(error.contains(errorPart), qPrintable(error));
}

void tst_FrameworkOptionParsing::configSelectorOnlyWhenOffered()
{
    QString error;
    QVERIFY(!parse({"--config", "x"}, false, &error));
    QVERIFY2(error.contains(QLatin1String("Unknown option 'config'")), qPrintable(error));
    // `error` still holds the text of the refused call above, so it is not checked again here.
    const auto values = parse({"--config", "x"}, true, &error);
    QVERIFY(values);
    QCOMPARE(values->options.configName, QStringLiteral("x"));
}

// No application object is created; the tests pass their argument lists in, so nothing needs
// QCoreApplication::arguments().
QTEST_APPLESS_MAIN(tst_FrameworkOptionParsing)
#include "tst_FrameworkOptionParsing.moc"
