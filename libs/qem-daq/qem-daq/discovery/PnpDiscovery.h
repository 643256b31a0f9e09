#pragma once
// Announces the program on the network: its ProgramDescription as a JSON datagram to a configured
// address, on every change and every few seconds while the program runs, and a last datagram when
// the program closes. Off until a target is set.

#include <qem-daq/config/ProgramDescription.h>
#include <qem-daq/rc/RemoteControlServerStatus.h>

#include <QByteArray>
#include <QHostAddress>
#include <QJsonObject>
#include <QObject>
#include <QTimer>

#include <optional>

class QUdpSocket;

class PnpDiscovery : public QObject
{
    Q_OBJECT

public:
    static constexpr int repeatIntervalMs = 5000;

    // The process's announcer (function-local static, main thread).
    static PnpDiscovery *instance();

    explicit PnpDiscovery(QObject *parent = nullptr);
    ~PnpDiscovery() override;

    // A null address switches announcing off.
    void setTarget(const QHostAddress &address, quint16 port);
    // The target of --announce, if given (the process's instance takes it on first use).
    void setTargetFromOptions();
    bool isEnabled() const { return !m_address.isNull() && m_port != 0; }
    std::optional<ProgramDescription> description() const { return m_description; }

    // Where the run-control server listens, with its status; a null address: not listening.
    struct RunControlPoint
    {
        QHostAddress address;
        RemoteControlServerStatus status;
        bool operator==(const RunControlPoint &o) const { return address == o.address && status == o.status; }
    };
    std::optional<RunControlPoint> runControl() const { return m_runControl; }

    // {"event":"announce"|"close","program":{...}}. The run-control interface (type 1, index 0)
    // carries the address the server listens on; a description that records no such interface
    // gets it from runControl, so every announcement says where the program is reached.
    static QByteArray datagram(const QString &event, const ProgramDescription &description,
                               const std::optional<RunControlPoint> &runControl = std::nullopt);
    static QJsonObject descriptionToJson(const ProgramDescription &description,
                                         const std::optional<RunControlPoint> &runControl = std::nullopt);

public slots:
    void updateMyProgramDescription(const ProgramDescription &description);
    void closeMyProgram(const ProgramDescription &description);
    // The run-control server's address and status (the framework's router links them); a change
    // is announced at once.
    void setRunControl(const QHostAddress &listenAddress, const RemoteControlServerStatus &status);

private:
    void announce();
    void sendDatagram(const QByteArray &data);

    QUdpSocket *m_socket = nullptr;
    QTimer m_repeat;
    QHostAddress m_address;
    quint16 m_port = 0;
    std::optional<ProgramDescription> m_description;
    std::optional<RunControlPoint> m_runControl;
};
