#pragma once
// The program's configuration dispatcher: the framework's, plus the trigger logic shared by all
// controllers (kept in the common configuration and carried into every board) and each
// controller's TTL words, which it fits to the word count the board reports, filling new words from
// those the board held at start-up.

#include <qem-daq/config/ReadoutAppConfigDispatcher.h>
#include <qem-daq/device/modules/Ek24TtlIoModule.h>

#include <lib-common/ConfigBlocks.h>
#include <lib-common/DeviceIndex.h>
#include <lib-common/TriggerBlocks.h>

#include <QMap>

// The TTL words of a board fitted to n words: the first n of `words`, or `words` followed by word k
// of `startup` at each new position k (0 where `startup` has none).
Ek24TtlIoConfig fitEk24TtlIoConfig(const Ek24TtlIoConfig &words, int n, const Ek24TtlIoConfig &startup);

class WoxKibConfigDispatcher : public ReadoutAppConfigDispatcher
{
    Q_OBJECT

public:
    // The process's dispatcher: a function-local static without parent, built on first use.
    static WoxKibConfigDispatcher *instance();

    explicit WoxKibConfigDispatcher(QObject *parent = nullptr);
    ~WoxKibConfigDispatcher() override;

    // The start-up words each board reported last; entries are replaced, never removed.
    QMap<DeviceIndex, Ek24TtlIoConfig> startupCfgs;

signals:
    void woxKibConfigChanged(const WoxKibConfig &config) const;
    void ek24TtlIoConfigChanged(const DeviceIndex &index, const Ek24TtlIoConfig &config) const;

public slots:
    void sendCache() override;
    void setWoxKibConfig(const WoxKibConfig &newConfig);
    void setEk24TtlIoConfig(const DeviceIndex &index, const Ek24TtlIoConfig &newConfig);
    void setEk24TtlIoBuildParams(const DeviceIndex &index, const Ek24TtlIoBuildParams &bp);
    void setEk24TtlIoStartupCfg(const DeviceIndex &index, const Ek24TtlIoConfig &cfg);

protected:
    void sendConfigKeyCache() override;

private:
    // The trigger logic, then every board's TTL words in key order.
    void emitOwnBlocks();
};
