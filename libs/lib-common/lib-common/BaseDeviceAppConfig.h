#pragma once
// The configuration document of one program: program-wide flags, the configuration of every board
// it knows (keyed by the board's identity) and the common configuration, template of new boards and
// holder of the settings shared by all of them.

#include "DeviceIndex.h"
#include "FieldList.h"
#include "ModularDeviceConfig.h"
#include "ValueEquality.h"

#include <QMap>
#include <QMetaType>

// A value type with no virtual destructor: final, so that it is never deleted through a base.
class BaseDeviceAppConfig final
{
public:
    bool allowRemoteControl = true;
    bool auxFlag1 = true;
    bool auxFlag2 = true;
    bool auxFlag3 = true;
    bool auxFlag4 = false;
    bool auxFlag5 = true;
    bool auxFlag6 = true;
    quint32 auxValue = 33307;
    bool auxFlag7 = false;
    bool auxFlag8 = false;
    bool auxFlag9 = false;
    bool auxFlag10 = false;
    QMap<DeviceIndex, ModularDeviceConfig> deviceConfigs;
    ModularDeviceConfig commonConfig;

    BaseDeviceAppConfig() = default;
    BaseDeviceAppConfig(const BaseDeviceAppConfig &) = default;
    BaseDeviceAppConfig &operator=(const BaseDeviceAppConfig &) = default;
    BaseDeviceAppConfig(BaseDeviceAppConfig &&) = default;
    BaseDeviceAppConfig &operator=(BaseDeviceAppConfig &&) = default;
    ~BaseDeviceAppConfig() = default;

    // Drops entries under the null index and entries whose key differs from their own index.
    virtual void removeInvalidEntries();

    // Every board with its enabled flag, in key order.
    DeviceIndexEnabledMap getDeviceIndexEnabledMap() const;

    // The configuration of `index`, for reading and editing in place. A board without an entry
    // first gets a copy of the common configuration whose own index is set to the key, so the entry
    // is consistent and survives removeInvalidEntries().
    ModularDeviceConfig &findDevice(const DeviceIndex &index);

    // Copies the shared settings of the common configuration into every board, in key order.
    void unify_config();

    // True when an enabled board runs; warns when enabled boards disagree.
    bool isRun() const;

    // Run start: the three run flags of the common configuration to 1, of each board to its
    // enabled flag. Stop and error: all of them cleared.
    void setRunFlags();
    void clearRunFlags();

    static constexpr auto fieldList()
    {
        using C = BaseDeviceAppConfig;
        return qem::fields::list(QEM_FIELD(C, allowRemoteControl), QEM_FIELD(C, auxFlag1), QEM_FIELD(C, auxFlag2),
                                 QEM_FIELD(C, auxFlag3), QEM_FIELD(C, auxFlag4), QEM_FIELD(C, auxFlag5),
                                 QEM_FIELD(C, auxFlag6), QEM_FIELD(C, auxValue), QEM_FIELD(C, auxFlag7),
                                 QEM_FIELD(C, auxFlag8), QEM_FIELD(C, auxFlag9), QEM_FIELD(C, auxFlag10),
                                 QEM_FIELD(C, deviceConfigs), QEM_FIELD(C, commonConfig));
    }
};

bool operator==(const BaseDeviceAppConfig &a, const BaseDeviceAppConfig &b);
inline bool operator!=(const BaseDeviceAppConfig &a, const BaseDeviceAppConfig &b)
{
    return !(a == b);
}

// The run flags of one board configuration: its own run flag, the run-control trigger's run enable
// and the record's run enable.
void setConfigRunFlags(ModularDeviceConfig &config, bool run);

Q_DECLARE_METATYPE(BaseDeviceAppConfig)
