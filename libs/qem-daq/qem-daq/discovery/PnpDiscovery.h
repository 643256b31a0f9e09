#pragma once
// Announces the program on the network: its ProgramDescription as a JSON datagram to a configured
// address, on every change and every few seconds while the program runs, and a last datagram when
// the program closes. Off until a target is set.

#include <qem-daq/config/ProgramDescription.h>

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

    // {"event":"announce"|"close","program":{...}}
    static QByteArray datagram(const QString &event, const ProgramDescription &description);
    static QJsonObject descriptionToJson(const ProgramDescription &description);

public slots:
    void updateMyProgramDescription(const ProgramDescription &description);
    void closeMyProgram(const ProgramDescription &description);

private:
    void announce();
    void sendDatagram(const QByteArray &data);

    QUdpSocket *m_socket = nullptr;
    QTimer m_repeat;
    QHostAddress m_address;
    quint16 m_port = 0;
    std::optional<ProgramDescription> m_description;
};
