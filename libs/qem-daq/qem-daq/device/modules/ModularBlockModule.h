#pragma once
// A module that owns blocks of the board configuration or of the board status. The board base
// writes and reads such modules along with its own blocks, so a family's modules need no change to
// the board object's write or status read.

class ModularDeviceConfig;
struct ModularDeviceStatus;

class ModularBlockModule
{
public:
    virtual ~ModularBlockModule() = default;

    // Writes the module's blocks of config when they differ from cache (all of them when full).
    virtual bool writeModularConfig(const ModularDeviceConfig &config, const ModularDeviceConfig &cache, bool full);
    // Reads the module's blocks into status (emptied when the read fails).
    virtual bool readModularStatus(ModularDeviceStatus *status);
};
