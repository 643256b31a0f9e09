/*
 * Turns a "set KEY VALUE" request from the text port into a checked parameter, and writes such a
 * parameter into a configuration. setParam passes the text to parseOvikTelnetParam and then either
 * emits paramChanged or sends the refusal text back to the client. applyOvikTelnetParam is the
 * other half: it works only on the configuration passed to it, so it can run in another thread
 * than the parsing.
 */
#include "OvikTelnetRemoteControl.h"

#include <QDebug>

#include <limits>

namespace {

// A plain decimal number (digits only, no sign) not above max.
std::optional<quint32> parseDecimal(const QString &text, quint32 max)
{
    // Without this test an empty text would skip the loop and come out as 0, which for
    // "runTimeLimit" means switching the limit off.
    if (text.isEmpty())
        return std::nullopt;
    // 64 bits wide because value is at most max (32 bits) before each step, so value * 10 + 9
    // cannot overflow. With max 4294967295, "4294967296" goes from 429496729 to 4294967296 and is
    // refused at its last digit.
    quint64 value = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + quint64(c.unicode() - '0');
        if (value > max)
            return std::nullopt;
    }
    return quint32(value);
}

} // namespace

QStringList ovikTelnetParamKeys()
{
    return {QStringLiteral("lat"), QStringLiteral("matchWin"), QStringLiteral("runTimeLimit")};
}

QString ovikTelnetParamKeyText(OvikTelnetParam::Key key)
{
    switch (key) {
    case OvikTelnetParam::Key::Latency:
        return QStringLiteral("lat");
    case OvikTelnetParam::Key::MatchWin:
        return QStringLiteral("matchWin");
    case OvikTelnetParam::Key::RunTimeLimit:
        return QStringLiteral("runTimeLimit");
    }
    return QString();
}

std::optional<OvikTelnetParam> parseOvikTelnetParam(const QString &key, const QString &value, QString *error,
                                                    bool *unknownKey)
{
    if (unknownKey)
        *unknownKey = false;
    OvikTelnetParam param;
    quint32 max = 0;
    if (key == QLatin1String("lat")) {
        param.key = OvikTelnetParam::Key::Latency;
        // Half the range of the quint32 that carries it: 2147483648 is refused here but accepted
        // for "runTimeLimit".
        max = quint32(std::numeric_limits<qint32>::max());
    } else if (key == QLatin1String("matchWin")) {
        param.key = OvikTelnetParam::Key::MatchWin;
        max = quint32(std::numeric_limits<qint32>::max());
    } else if (key == QLatin1String("runTimeLimit")) {
        param.key = OvikTelnetParam::Key::RunTimeLimit;
        max = std::numeric_limits<quint32>::max();
    } else {
        if (unknownKey)
            *unknownKey = true;
        if (error)
            *error = QStringLiteral("Undefined remote param(%1) use one of these: ").arg(key)
                + ovikTelnetParamKeys().join(QLatin1Char(' '));
        return std::nullopt;
    }
    const std::optional<quint32> number = parseDecimal(value, max);
    if (!number) {
        // The two-argument arg() fills both places in one pass, so a "%2" typed by the client
        // inside the value stays as it is.
        if (error)
            *error = QStringLiteral("Invalid value (%1) for key (%2)").arg(value, key);
        return std::nullopt;
    }
    param.value = *number;
    return param;
}

void applyOvikTelnetParam(BaseDeviceAppConfig &config, const OvikTelnetParam &param)
{
    ModularDeviceConfig &common = config.commonConfig;
    switch (param.key) {
    case OvikTelnetParam::Key::Latency:
        common.ovikCoreConfig.latency = param.value;
        break;
    case OvikTelnetParam::Key::MatchWin:
        common.ovikCoreConfig.matchWin = param.value;
        break;
    case OvikTelnetParam::Key::RunTimeLimit:
        // A limit of 600 stores 600 and sets the enable flag; 0 clears only the flag, so the
        // earlier timeLimit stays in the configuration.
        if (param.value != 0) {
            common.runLogicConfig.timeLimit = param.value;
            common.runLogicConfig.timeLimitEn = 1;
        } else {
            common.runLogicConfig.timeLimitEn = 0;
        }
        break;
    }
    // Has to follow the switch: the boards take their shared settings from the template, which
    // must already hold the new value.
    for (auto it = config.deviceConfigs.begin(); it != config.deviceConfigs.end(); ++it)
        it.value().unify_config(common);
}

OvikTelnetRemoteControl::OvikTelnetRemoteControl(quint16 port, QObject *parent) : TelnetRemoteControl(port, parent)
{
    logRunCommands();
}

OvikTelnetRemoteControl::OvikTelnetRemoteControl(const QHostAddress &address, quint16 port, QObject *parent)
    : TelnetRemoteControl(address, port, parent)
{
    logRunCommands();
}

OvikTelnetRemoteControl::~OvikTelnetRemoteControl() = default;

void OvikTelnetRemoteControl::logRunCommands()
{
    // Every command that reaches the program is logged: whoever reaches the port can run the boards.
    connect(this, &TelnetRemoteControl::startRun, this, [] { qInfo().noquote() << QStringLiteral("Text remote control: start"); });
    connect(this, &TelnetRemoteControl::stopRun, this, [] { qInfo().noquote() << QStringLiteral("Text remote control: stop"); });
}

void OvikTelnetRemoteControl::setParam(const QString &key, const QVariant &value)
{
    const QString text = value.toString();
    qInfo().noquote() << QStringLiteral("Text remote control: set %1 %2").arg(key, text);
    QString error;
    bool unknownKey = false;
    const std::optional<OvikTelnetParam> param = parseOvikTelnetParam(key, text, &error, &unknownKey);
    if (!param) {
        // An unknown key leaves just the info line above in the log, while a bad value for a known
        // key adds a warning. The client gets the error text in both cases.
        if (!unknownKey)
            qWarning().noquote() << error;
        sendWarn(error);
        return;
    }
    emit paramChanged(*param);
}
