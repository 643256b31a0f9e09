#pragma once
// Publishes every board's histograms, at most once per board per second, and every state change of
// the run state machine, through the message publisher. A worker: it runs in a thread of its own
// (ThreadController) and is reached by queued signals only.

#include "HovDevHists.h"
#include "HovHistPublishStatus.h"

#include <lib-common/BaseDeviceAppConfig.h>
#include <lib-common/ConfigIndexName.h>
#include <lib-common/DeviceIndex.h>
#include <lib-common/ConfigKey.h>
#include <qem-daq/fsm/FsmState.h>

#include <QMap>
#include <QObject>

class QTimer;

class HovStatusPublisher : public QObject
{
    Q_OBJECT

public:
    // Registers itself with the signal router and subscribes to the configuration dispatcher.
    explicit HovStatusPublisher(QObject *parent = nullptr);
    ~HovStatusPublisher() override;

signals:
    // The subscriber sides of the selector and configuration subscriptions; never emitted here.
    void switch_to_config(const ConfigIndexName &conf) const;
    void configChanged(const BaseDeviceAppConfig &config) const;

public slots:
    void configSelectorChanged(const ConfigIndexName &conf);
    void onDeviceMgrFsmStateChanged(const FsmState &state);
    // The board's newest histograms; they replace any still waiting.
    void histUpdated(const DeviceIndex &index, const HovDevHists &h);
    // Publishes every waiting board that is due and re-arms the flush timer for the next one.
    void flushHists();
    void setConfig(const ConfigKey &config_key, const BaseDeviceAppConfig &newConfig);

private:
    void publishHists(const DeviceIndex &index, HovHistPublishStatus &status);

    ConfigIndexName selector;
    BaseDeviceAppConfig config;
    QTimer *flushTimer = nullptr;
    QMap<DeviceIndex, HovHistPublishStatus> pending;
};
