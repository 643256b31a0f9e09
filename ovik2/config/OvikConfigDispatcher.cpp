/*
 * Keeps the calibration record beside the framework's configuration and broadcasts both on a
 * commit. The setters change the cache and raise the config key; sendConfigKeyCache then emits the
 * record and the single results.
 */
#include "OvikConfigDispatcher.h"

#include <boost/make_shared.hpp>

OvikConfigDispatcher::OvikConfigDispatcher(QObject *parent)
    : ReadoutAppConfigDispatcher(parent), calConfigCache(boost::make_shared<CalConfig>())
{}

OvikConfigDispatcher::~OvikConfigDispatcher() = default;

OvikConfigDispatcher *OvikConfigDispatcher::instance()
{
    static OvikConfigDispatcher dispatcher;
    return &dispatcher;
}

void OvikConfigDispatcher::setCalConfig(const CalConfig &newCalConfig)
{
    // This comparison also ends the echo when a receiver returns the record it was just sent.
    if (*calConfigCache == newCalConfig)
        return;
    *calConfigCache = newCalConfig;
    incrementConfigKey(false);
}

void OvikConfigDispatcher::setCalResult(const CalResult &newCalResult)
{
    const auto cached = calConfigCache->results.constFind(newCalResult.index);
    // A board without a stored result is compared with a default CalResult, so a result equal to
    // that default is neither stored nor committed.
    const CalResult current = cached != calConfigCache->results.cend() ? cached.value() : CalResult();
    if (current == newCalResult)
        return;
    calConfigCache->results.insert(newCalResult.index, newCalResult);
    incrementConfigKey(false);
}

void OvikConfigDispatcher::sendConfigKeyCache()
{
    BroadcastGuard guard(this);
    BaseConfigDispatcher::sendConfigKeyCache();
    // A copy: a receiver that changes the cache meanwhile must not change what later receivers get.
    const CalConfig record = *calConfigCache;
    // One key is read for the whole calibration broadcast, so the record and its single results
    // carry the same one.
    const ConfigKey key = getConfigKey();
    emit calConfigChanged(key, record);
    for (auto it = record.results.cbegin(); it != record.results.cend(); ++it)
        emit calResultChanged(key, it.value());
}
