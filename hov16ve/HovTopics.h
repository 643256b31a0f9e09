#pragma once
// The message topics of the counter program.

#include <lib-common/ConfigIndexName.h>
#include <lib-common/DaqModule.h>
#include <lib-common/DeviceIndex.h>

#include <QString>

#include <optional>

// "<program kind text>/<board serial>", e.g. "hov16ve/1A2B".
QString hovHistTopic(DaqModule kind, const DeviceIndex &index);

// "state/<instance name>/fsm/main" with the selector's instance name ("default" when empty). None
// when the name holds "/", "+" or "#": it would publish under another topic or a wildcard; the
// reason is put into `error`.
std::optional<QString> hovStateTopic(const ConfigIndexName &selector, QString *error = nullptr);
