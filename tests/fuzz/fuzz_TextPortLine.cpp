// libFuzzer harness: one line from a client of the text port, read as a command and, for "set",
// as a parameter of qem-ovik2 applied to a configuration.

#include "OvikTelnetRemoteControl.h"

#include <qem-daq/rc/TelnetCommand.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray line = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    const TelnetCommand command = parseTelnetLine(line);
    if ((command.kind == TelnetCommand::Kind::Invalid) == command.error.isEmpty())
        std::abort();
    if (command.kind != TelnetCommand::Kind::Set)
        return 0;
    // No value holding a control character ever reaches a parameter.
    for (const QChar c : command.key + command.value)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            std::abort();
    QString error;
    bool unknownKey = false;
    const std::optional<OvikTelnetParam> param = parseOvikTelnetParam(command.key, command.value, &error, &unknownKey);
    if (!param) {
        if (error.isEmpty())
            std::abort();
        return 0;
    }
    BaseDeviceAppConfig config;
    config.deviceConfigs.insert(DeviceIndex(0xD0, 1), config.commonConfig);
    applyOvikTelnetParam(config, *param);
    return 0;
}
