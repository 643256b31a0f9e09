#pragma once
// A register block at absolute addresses, for registers a board has outside its self-description
// (such as a family's control register).

#include "AbstractEasyDeviceModule.h"

class LegacyDeviceModule : public AbstractEasyDeviceModule
{
public:
    using AbstractEasyDeviceModule::AbstractEasyDeviceModule;

    bool init() override;
};
