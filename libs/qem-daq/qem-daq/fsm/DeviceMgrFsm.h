#pragma once
// The run state machine of a program with boards. Its inputs: "delivered" (the configuration
// store's first delivery has been committed: a configuration with a key other than -1 arrived) and
// "connected" (every enabled board is connected; none enabled counts as connected).
//   NotReady -> Ready when both hold; NotReady -> Error when delivered but not connected for 10 s;
//   Ready -> NotReady when connected no longer holds; a board lost in Preparing, Starting, Running
//   or Stopping gives Error; Error -> Ready once both hold and Error has lasted 1 s.

#include "BaseFsm.h"

#include <lib-common/BaseDeviceAppConfig.h>
#include <lib-common/DeviceIndex.h>
#include <lib-common/ConfigKey.h>

#include <QSet>

class DeviceMgrFsm : public BaseFsm
{
    Q_OBJECT

public:
    // Delivered but not connected for this long in NotReady gives Error.
    static constexpr int defaultNotConnectedTimeoutMs = 10000;
    // Error lasts at least this long before the inputs bring Ready.
    static constexpr int errorHoldMs = 1000;

    explicit DeviceMgrFsm(QObject *parent = nullptr);
    ~DeviceMgrFsm() override;

    bool isConfigDelivered() const { return m_delivered; }
    bool isDevicesConnected() const;
    QSet<DeviceIndex> enabledDevices() const { return m_enabled; }
    QSet<DeviceIndex> connectedDevices() const { return m_connected; }

public slots:
    // The dispatcher's commit: the enabled set, and "delivered" once the key is not -1.
    void setConfig(const ConfigKey &key, const BaseDeviceAppConfig &config);
    // The device dispatcher's list: the enabled set.
    void setDeviceList(const DeviceIndexEnabledMap &list);
    void setDeviceConnected(const DeviceIndex &index, bool connected);

signals:
    // Never emitted: the machine edits neither the list nor the configuration. They let the
    // subscription templates link it like any other subscriber.
    void deviceListChanged(const DeviceIndexEnabledMap &list);
    void configChanged(const BaseDeviceAppConfig &config) const;

protected:
    // Read whenever the wait starts; defaultNotConnectedTimeoutMs.
    virtual int notConnectedTimeoutMs() const;

    std::optional<FsmState> automaticTransition() const override;
    void onStateEntered(FsmState newState, FsmState oldState) override;
    QStringList inputDescription() const override;

private:
    void setEnabled(const QSet<DeviceIndex> &enabled);
    void inputsChanged();
    void updateNotConnectedTimer();

    bool m_delivered = false;
    QSet<DeviceIndex> m_enabled;
    QSet<DeviceIndex> m_connected;
    QTimer *m_notConnectedTimer = nullptr;
    bool m_notConnectedExpired = false;
    QTimer *m_errorHoldTimer = nullptr;
    bool m_errorHoldPassed = false;
};
