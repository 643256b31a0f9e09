#pragma once
// The configuration dispatcher of qem-yit-kib: the framework's one plus the three settings blocks
// of the trigger/readout controller (physical trigger with its channels, RC trigger, spill). Each
// edit goes into the common configuration, is carried into every board's configuration and is
// committed, changed or not; every commit sends the three blocks back to their editors.

#include <qem-daq/config/ReadoutAppConfigDispatcher.h>

#include <lib-common/DeviceIndex.h>
#include <lib-common/TriggerBlocks.h>

class KibConfigDispatcher : public ReadoutAppConfigDispatcher
{
    Q_OBJECT
public:
    // The process's dispatcher: a function-local static without parent, built on first use.
    static KibConfigDispatcher *instance();

    explicit KibConfigDispatcher(QObject *parent = nullptr);
    ~KibConfigDispatcher() override;

public slots:
    void setPhyTrigCfg(const PhysicalTriggerConfig &cfg);
    void setRcTrigCfg(const RcTrigConfig &cfg);
    void setSpillCfg(const SpillConfig &cfg);
    // The boards announce their channel counts; nothing depends on them here.
    void deviceInfoUpdated(const DeviceIndex &index, ushort auxNch, ushort phyNch);

signals:
    void spillCfgChanged(const SpillConfig &cfg) const;
    void rcTrigCfgChanged(const RcTrigConfig &cfg) const;
    void phyTrigCfgChanged(const PhysicalTriggerConfig &cfg) const;

protected:
    void sendConfigKeyCache() override;
};
