#pragma once
// The program's text remote control: the framework's text port plus three run parameters, "lat",
// "matchWin" and "runTimeLimit". It runs in a worker thread, so it keeps no configuration of its
// own: a parameter leaves it as a checked value (paramChanged) and is applied in the main thread to
// the configuration committed last (applyOvikTelnetParam), never to a copy that may be stale.

#include <lib-common/BaseDeviceAppConfig.h>
#include <qem-daq/rc/TelnetRemoteControl.h>

#include <QHostAddress>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

struct OvikTelnetParam
{
    enum class Key { Latency, MatchWin, RunTimeLimit };

    Key key = Key::Latency;
    quint32 value = 0;
};

inline bool operator==(const OvikTelnetParam &a, const OvikTelnetParam &b)
{
    return a.key == b.key && a.value == b.value;
}
inline bool operator!=(const OvikTelnetParam &a, const OvikTelnetParam &b)
{
    return !(a == b);
}

Q_DECLARE_METATYPE(OvikTelnetParam)

// The keys in the order the client is told them: "lat", "matchWin", "runTimeLimit".
QStringList ovikTelnetParamKeys();
QString ovikTelnetParamKeyText(OvikTelnetParam::Key key);

// Reads "set KEY VALUE". Keys are exact, case-sensitive text; values are plain decimal numbers:
// "lat" and "matchWin" 0..2147483647, "runTimeLimit" 0..4294967295 (seconds, 0 switches the limit
// off). On refusal *error holds the text for the client and *unknownKey tells which case it was.
std::optional<OvikTelnetParam> parseOvikTelnetParam(const QString &key, const QString &value, QString *error,
                                                    bool *unknownKey = nullptr);

// Writes the parameter into the template (common configuration) and copies the shared settings of
// the template into every board.
void applyOvikTelnetParam(BaseDeviceAppConfig &config, const OvikTelnetParam &param);

class OvikTelnetRemoteControl : public TelnetRemoteControl
{
    Q_OBJECT

public:
    // Listens on the loopback interface.
    explicit OvikTelnetRemoteControl(quint16 port, QObject *parent = nullptr);
    OvikTelnetRemoteControl(const QHostAddress &address, quint16 port, QObject *parent = nullptr);
    ~OvikTelnetRemoteControl() override;

    void setParam(const QString &key, const QVariant &value) override;

signals:
    // A checked parameter for the configuration dispatcher (queued to the main thread).
    void paramChanged(const OvikTelnetParam &param) const;

private:
    void logRunCommands();
};
