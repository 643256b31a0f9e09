/*
 * Keeps the readout dispatcher's working configuration: the constructor allocates a default
 * document, and getAppConfigCache() returns a reference to that shared object, so a caller's
 * changes are seen by later callers.
 */
#include "ReadoutAppConfigDispatcher.h"

#include <boost/make_shared.hpp>

ReadoutAppConfigDispatcher::ReadoutAppConfigDispatcher(QObject *parent)
    : BaseConfigDispatcher(parent), appConfigCache(boost::make_shared<BaseDeviceAppConfig>())
{}

ReadoutAppConfigDispatcher::~ReadoutAppConfigDispatcher() = default;

ReadoutAppConfigDispatcher *ReadoutAppConfigDispatcher::instance()
{
    static ReadoutAppConfigDispatcher dispatcher(nullptr);
    return &dispatcher;
}

BaseDeviceAppConfig &ReadoutAppConfigDispatcher::getAppConfigCache()
{
    return *appConfigCache;
}
