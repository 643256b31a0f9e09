#pragma once
// The TTL input/output editor of one kind of trigger logic unit: one row per LEMO connector, and
// one list of connector words for all units of the kind. The first unit list shown wins; the
// units' start-up settings seed it and complete it; an edit goes into every unit of the kind.

#include <lib-common/BaseDeviceAppConfig.h>
#include <lib-common/GixTtlIoControlConfig.h>
#include <lib-common/ConfigKey.h>
#include <qem-daq/fsm/FsmState.h>

#include <QMap>
#include <QVector>
#include <QWidget>

class QGridLayout;
class SingleTtlWidget;

class GixTtlIoWidget : public QWidget
{
    Q_OBJECT

public:
    explicit GixTtlIoWidget(QWidget *parent = nullptr);
    ~GixTtlIoWidget() override;

    void setDeviceKind(DeviceId kind) { deviceKind = kind; }
    const QVector<SingleTtlWidget *> &rowWidgets() const { return rows; }

    QGridLayout *layout;
    QVector<SingleTtlWidget *> rows;
    QMap<DeviceIndex, GixTtlIoControlConfig> startupCfgs;
    BaseDeviceAppConfig config;
    GixTtlIoControlConfig shownCfg;
    DeviceId deviceKind = 0;

signals:
    void configChanged(const BaseDeviceAppConfig &config) const;

public slots:
    // Start-up settings of units of another kind are ignored.
    void setTtlIoStartupCfg(const DeviceIndex &index, const GixTtlIoControlConfig &cfg);
    // Enabled in Error and Ready, otherwise only while Globals.editAnyState is set.
    void onFsmStateChange(const FsmState &state);
    virtual void setConfig(const ConfigKey &key, const BaseDeviceAppConfig &newConfig);
    void ttlItemChanged(int index);

private:
    void refreshGui();
    void unifyConfigs();
};
