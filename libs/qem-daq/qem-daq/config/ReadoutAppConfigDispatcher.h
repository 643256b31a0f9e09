#pragma once
// The framework's configuration dispatcher of the readout programs. Programs derive from it or,
// as the 64-channel digitizer program, use it as it is.

#include "BaseConfigDispatcher.h"

#include <boost/shared_ptr.hpp>

class ReadoutAppConfigDispatcher : public BaseConfigDispatcher
{
    Q_OBJECT

public:
    explicit ReadoutAppConfigDispatcher(QObject *parent = nullptr);
    ~ReadoutAppConfigDispatcher() override;

    // The process's dispatcher: a function-local static without parent, built on first use and
    // destroyed at exit. Programs with their own dispatcher class have their own instance().
    static ReadoutAppConfigDispatcher *instance();

    BaseDeviceAppConfig &getAppConfigCache() override;
    using BaseConfigDispatcher::getAppConfigCache;

protected:
    // Never null: a fresh dispatcher holds a default configuration under key -1.
    boost::shared_ptr<BaseDeviceAppConfig> appConfigCache;
};
