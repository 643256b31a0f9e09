/*
 * Announces the running program to one UDP target as compact JSON datagrams. The target, the
 * program description and the run control state arrive separately and in any order; an
 * announcement goes out only while isEnabled() holds and a description is stored. Changes to the
 * announced content are sent at once, and a timer repeats the current state. Closing sends a last
 * datagram and forgets the description, which silences the object until a new description arrives.
 */
#include "PnpDiscovery.h"

#include <qem-daq/options/FrameworkOptionParsing.h>
#include <qem-daq/options/FrameworkOptions.h>

#include <QCoreApplication>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUdpSocket>

#include <algorithm>

PnpDiscovery *PnpDiscovery::instance()
{
    // The options are applied inside the initialiser, so they are read once, on the first call,
    // and later changes to them do not reach the target from here.
    static PnpDiscovery *discovery = [] {
        static PnpDiscovery object;
        object.setTargetFromOptions();
        return &object;
    }();
    return discovery;
}

PnpDiscovery::PnpDiscovery(QObject *parent) : QObject(parent), m_socket(new QUdpSocket(this))
{
    m_repeat.setInterval(repeatIntervalMs);
    connect(&m_repeat, &QTimer::timeout, this, &PnpDiscovery::announce);
    // The process's instance outlives the application object: stop repeating while it still exists.
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &m_repeat, &QTimer::stop);
}

void PnpDiscovery::setTargetFromOptions()
{
    const FrameworkOptions &options = FrameworkOptions::instance();
    // Without a host the target is left as it was and no name lookup is made.
    if (options.announceHost.isEmpty())
        return;
    const QHostAddress address = qem::options::resolveHost(options.announceHost);
    if (address.isNull()) {
        qWarning().noquote() << QStringLiteral("PnP: cannot resolve host '%1'; the program is not announced")
                                    .arg(options.announceHost);
        return;
    }
    qInfo().noquote() << QStringLiteral("PnP: announcing to %1 port %2").arg(address.toString()).arg(options.announcePort);
    setTarget(address, options.announcePort);
}

PnpDiscovery::~PnpDiscovery() = default;

void PnpDiscovery::setTarget(const QHostAddress &address, quint16 port)
{
    m_address = address;
    m_port = address.isNull() ? 0 : port;
    // With a target but no description neither branch runs; updateMyProgramDescription then starts
    // the timer when the first description comes.
    if (isEnabled() && m_description) {
        announce();
        // Starting a running timer begins its interval anew, so the next repeat comes a full
        // interval after the announcement just sent.
        m_repeat.start();
    } else if (!isEnabled()) {
        m_repeat.stop();
    }
}

namespace {

bool isRunControlInterface(const ProgramInterface &i)
{
    return i.type == ProgramInterfaceType::RemoteControl && i.index == 0;
}

} // namespace

QJsonObject PnpDiscovery::descriptionToJson(const ProgramDescription &description,
                                            const std::optional<RunControlPoint> &runControl)
{
    QJsonObject entries;
    for (auto it = description.entries.cbegin(); it != description.entries.cend(); ++it)
        entries.insert(it.key(), it.value());
    // A null listen address or a server port of 0 counts as not listening, and then no run control
    // entry is built and no address is added.
    const bool listening = runControl && !runControl->address.isNull() && runControl->status.serverPort() != 0;
    QList<ProgramInterface> recorded = description.interfaces;
    // A description that already lists remote control with index 0 keeps its own record; otherwise
    // one is built from the server status, so the interface appears once.
    if (listening && std::none_of(recorded.cbegin(), recorded.cend(), isRunControlInterface)) {
        const RemoteControlServerStatus &status = runControl->status;
        ProgramInterface rc;
        rc.type = ProgramInterfaceType::RemoteControl;
        rc.port = status.serverPort();
        rc.enabled = status.allowed();
        // While a peer is connected the interface is announced as not available, though it may
        // still be enabled.
        rc.available = !status.connected;
        rc.peerAddress = status.hostAddress;
        rc.peerPort = status.peerPort();
        recorded.prepend(rc);
    }
    QJsonArray interfaces;
    for (const ProgramInterface &i : recorded) {
        QJsonObject object{{QStringLiteral("type"), static_cast<int>(i.type)},
                           {QStringLiteral("index"), i.index},
                           {QStringLiteral("port"), i.port},
                           {QStringLiteral("enabled"), i.enabled},
                           {QStringLiteral("available"), i.available},
                           {QStringLiteral("peerAddress"), i.peerAddress.isNull() ? QString() : i.peerAddress.toString()},
                           {QStringLiteral("peerPort"), i.peerPort}};
        // The listen address goes into the run control entry whether it was recorded or built
        // above; other interfaces have no address key.
        if (listening && isRunControlInterface(i))
            object.insert(QStringLiteral("address"), runControl->address.toString());
        interfaces.append(object);
    }
    return QJsonObject{{QStringLiteral("programType"), description.programType.value()},
                       {QStringLiteral("programTypeName"), description.programType.toString()},
                       {QStringLiteral("siteName"), description.programIndex.siteName},
                       {QStringLiteral("instanceName"), description.programIndex.instanceName},
                       {QStringLiteral("entries"), entries},
                       {QStringLiteral("interfaces"), interfaces}};
}

QByteArray PnpDiscovery::datagram(const QString &event, const ProgramDescription &description,
                                  const std::optional<RunControlPoint> &runControl)
{
    const QJsonObject object{{QStringLiteral("event"), event},
                             {QStringLiteral("program"), descriptionToJson(description, runControl)}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

void PnpDiscovery::updateMyProgramDescription(const ProgramDescription &description)
{
    // Compared before the member is overwritten. The first description, or the first after
    // closeMyProgram, counts as changed.
    const bool changed = !m_description || *m_description != description;
    m_description = description;
    // The description is already stored at this point, so a later setTarget can announce it.
    if (!isEnabled())
        return;
    if (changed)
        announce();
    // Only an idle timer is started: restarting it on every call would push the repeat back, and
    // frequent unchanged updates could keep it from ever firing.
    if (!m_repeat.isActive())
        m_repeat.start();
}

void PnpDiscovery::closeMyProgram(const ProgramDescription &description)
{
    m_repeat.stop();
    // With the description gone, announce() does nothing, so no announcement follows the close
    // datagram; that one is built from the argument.
    m_description.reset();
    if (isEnabled())
        sendDatagram(datagram(QStringLiteral("close"), description, m_runControl));
}

void PnpDiscovery::setRunControl(const QHostAddress &listenAddress, const RemoteControlServerStatus &status)
{
    const RunControlPoint point{listenAddress, status};
    if (m_runControl && *m_runControl == point)
        return;
    // Whole datagrams are compared because the status may change in ways that the JSON does not
    // show; such a change is stored but not sent. Without a description there is nothing to
    // compare, and the state waits for the next announcement.
    const QByteArray before = m_description ? datagram(QStringLiteral("announce"), *m_description, m_runControl) : QByteArray();
    m_runControl = point;
    if (m_description && datagram(QStringLiteral("announce"), *m_description, m_runControl) != before)
        announce();
}

void PnpDiscovery::announce()
{
    // The timer and setRunControl call this without checking for a target, so the check belongs
    // here.
    if (m_description && isEnabled())
        sendDatagram(datagram(QStringLiteral("announce"), *m_description, m_runControl));
}

void PnpDiscovery::sendDatagram(const QByteArray &data)
{
    // writeDatagram returns the number of bytes sent, or -1 on failure. A failure is only logged:
    // a lost announcement is made good by the next repeat, while a close datagram is not sent
    // again.
    if (m_socket->writeDatagram(data, m_address, m_port) != data.size())
        qWarning().noquote() << QStringLiteral("PnP: cannot announce to %1 port %2: %3")
                                    .arg(m_address.toString())
                                    .arg(m_port)
                                    .arg(m_socket->errorString());
}
