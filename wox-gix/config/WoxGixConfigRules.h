#pragma once
// The rules by which qem-wox-gix edits its configuration, apart from any widget: one TTL
// input/output list for all units of a kind (seeded and completed by the units' start-up words),
// and the TOF TTL logic flag shared by every unit.

#include <lib-common/BaseDeviceAppConfig.h>
#include <lib-common/GixTtlIoControlConfig.h>

#include <QMap>

#include <optional>

namespace WoxGixConfigRules {

// The list the editor of a kind shows: that of the first unit of the kind (key order) whose list is
// not empty; empty when there is none.
GixTtlIoControlConfig shownTtlIoConfig(const BaseDeviceAppConfig &config, DeviceId kind);

// Whether what the editor of a kind shows differs between two configurations: another sequence of
// board keys, or another list on some unit of the kind.
bool ttlIoPartChanged(const BaseDeviceAppConfig &held, const BaseDeviceAppConfig &next, DeviceId kind);

// Gives every unit of the kind one list: the first non-empty unit list, completed from the first
// non-empty start-up setting (key order) for the connectors it lacks; without a unit list, the
// start-up setting itself. True when some unit changed.
bool unifyTtlIoConfigs(BaseDeviceAppConfig *config, DeviceId kind,
                       const QMap<DeviceIndex, GixTtlIoControlConfig> &startupCfgs);

// Writes list into every unit of the kind that holds another; true when some unit changed.
bool applyTtlIoConfig(BaseDeviceAppConfig *config, DeviceId kind, const GixTtlIoControlConfig &list);

// Sets the TOF TTL logic (true OR, false AND) in the common configuration and copies the shared
// settings into every board; false, and nothing changed, when the common configuration holds it.
bool setTofTtlLogicOr(BaseDeviceAppConfig *config, bool logicOr);

} // namespace WoxGixConfigRules
