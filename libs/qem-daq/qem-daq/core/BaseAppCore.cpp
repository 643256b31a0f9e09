/*
 * Keeps the remote-control state of a program core and passes run messages on as signals. Warnings
 * and errors for a run go to the log and then towards the run-control server. Permission and
 * connection arrive separately, and both paths end in updateRemoteControlActive(), which announces
 * the combined state only when it changes.
 */
#include "BaseAppCore.h"

#include <lib-common/Globals.h>

#include <QCoreApplication>
#include <QDebug>

BaseAppCore::BaseAppCore(QObject *parent) : QObject(parent)
{
    programDescription.programType = Globals::instance().daqModule;
    // The last announcement: the program is going.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { emit closeProgram(programDescription); });
}

BaseAppCore::~BaseAppCore() = default;

BaseDeviceAppConfig BaseAppCore::getBaseAppConfig() const
{
    return BaseDeviceAppConfig();
}

BaseFsm *BaseAppCore::getFsm() const
{
    return nullptr;
}

void BaseAppCore::setRunState(bool) {}

void BaseAppCore::sendRunWarning(const RcRunId &id, const QString &text)
{
    qWarning().noquote() << QStringLiteral("[%1] %2").arg(id.toString(), text);
    emit runWarningToRc(id, text);
}

void BaseAppCore::sendRunError(const RcRunId &id, const QString &text)
{
    qCritical().noquote() << QStringLiteral("[%1] %2").arg(id.toString(), text);
    emit runErrorToRc(id, text);
}

void BaseAppCore::sendRunDocumentToRc(const RunDocument &document)
{
    emit runDocumentToRc(document);
}

void BaseAppCore::allowRemoteControl(bool allow)
{
    if (allow == m_remoteControlAllowed)
        return;
    // The new permission is stored before either signal goes out, so a receiver that asks back
    // reads the new value. With a peer connected, a change from true to false emits
    // remoteControlAllowedChanged(false), then remoteControlActiveChanged(false); with no peer,
    // only the first.
    m_remoteControlAllowed = allow;
    emit remoteControlAllowedChanged(allow);
    updateRemoteControlActive();
}

void BaseAppCore::remoteStatusUpdated(const RemoteControlServerStatus &status)
{
    remoteConnected = status.connected;
    updateRemoteControlActive();
}

void BaseAppCore::configSelectorChanged(const ConfigIndexName &selector)
{
    currentSelector = selector;
}

void BaseAppCore::onRunError(const RcRunId &id, const QString &text)
{
    sendRunError(id, text);
}

void BaseAppCore::onRunWarning(const RcRunId &id, const QString &text)
{
    sendRunWarning(id, text);
}

void BaseAppCore::updateRemoteControlActive()
{
    const bool active = remoteConnected && m_remoteControlAllowed;
    // m_remoteControlActive holds the value last announced, so repeated status updates with the
    // same outcome emit nothing.
    if (active == m_remoteControlActive)
        return;
    m_remoteControlActive = active;
    emit remoteControlActiveChanged(active);
}
