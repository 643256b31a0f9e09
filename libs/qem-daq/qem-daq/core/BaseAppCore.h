#pragma once
// Base of every program's core: the run identity, the program's announcement, the state of the
// run-control peer, and the channel through which the core speaks to that peer.

#include <lib-common/BaseDeviceAppConfig.h>
#include <lib-common/ConfigIndexName.h>
#include <qem-daq/config/ProgramDescription.h>
#include <qem-daq/rc/RcRunId.h>
#include <qem-daq/rc/RemoteControlServerStatus.h>
#include <qem-daq/rc/RunDocument.h>

#include <QObject>

class BaseFsm;

class BaseAppCore : public QObject
{
    Q_OBJECT

public:
    explicit BaseAppCore(QObject *parent = nullptr);
    ~BaseAppCore() override;

    RcRunId runId;
    ProgramDescription programDescription;
    bool remoteConnected = false;

    // The configuration the core holds; programs return their own copy.
    virtual BaseDeviceAppConfig getBaseAppConfig() const;
    virtual BaseFsm *getFsm() const;
    // Whether remote control is allowed by the configuration held.
    bool isRemoteControlAllowed() const { return m_remoteControlAllowed; }
    // A peer is connected and remote control is allowed.
    bool isRemoteControlActive() const { return remoteConnected && m_remoteControlAllowed; }

    // Does nothing unless a program overrides it.
    virtual void setRunState(bool run);

signals:
    void updateProgramDescription(const ProgramDescription &description) const;
    void updateProgramInterface(const ProgramDescription &description) const;
    void closeProgram(const ProgramDescription &description) const;
    // Towards the run-control server.
    void runWarningToRc(const RcRunId &runId, const QString &text) const;
    void runErrorToRc(const RcRunId &runId, const QString &text) const;
    void runDocumentToRc(const RunDocument &document) const;
    void remoteControlAllowedChanged(bool allowed) const;
    // The window's view of remote control: a peer connected and allowed.
    void remoteControlActiveChanged(bool active) const;

public slots:
    void sendRunWarning(const RcRunId &runId, const QString &text);
    void sendRunError(const RcRunId &runId, const QString &text);
    void sendRunDocumentToRc(const RunDocument &document);
    void allowRemoteControl(bool allow);
    virtual void remoteStatusUpdated(const RemoteControlServerStatus &status);
    virtual void configSelectorChanged(const ConfigIndexName &selector);
    virtual void onRunError(const RcRunId &runId, const QString &text);
    virtual void onRunWarning(const RcRunId &runId, const QString &text);

protected:
    ConfigIndexName currentSelector;

private:
    void updateRemoteControlActive();
    bool m_remoteControlAllowed = true;
    bool m_remoteControlActive = false;
};
