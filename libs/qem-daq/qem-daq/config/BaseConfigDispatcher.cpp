/*
 * Changes the cached configuration and broadcasts it to subscribers under a numbered key. The
 * setters compare with the cache first and call incrementConfigKey() only for a real change, which
 * raises the key and sends the whole cache through emitCache(). Subscribers may call setters
 * during a broadcast: the cache changes at once, but the new key and broadcast wait until the
 * running one is finished. BroadcastGuard counts the nesting that this depends on.
 */
#include "BaseConfigDispatcher.h"

#include <QDebug>

#include <limits>
#include <utility>

BaseConfigDispatcher::BroadcastGuard::BroadcastGuard(BaseConfigDispatcher *dispatcher) : m_dispatcher(dispatcher)
{
    ++m_dispatcher->m_broadcastDepth;
}

BaseConfigDispatcher::BroadcastGuard::~BroadcastGuard()
{
    // Only the outermost guard commits what subscribers changed meanwhile. This matters for
    // sendCache() and emitCachedConfig(); incrementConfigKey() empties the pending flag in its own
    // loop before its guard ends.
    if (--m_dispatcher->m_broadcastDepth == 0 && m_dispatcher->m_commitPending)
        m_dispatcher->incrementConfigKey(false);
}

BaseConfigDispatcher::BaseConfigDispatcher(QObject *parent) : AbstractDispatcher(parent) {}

BaseConfigDispatcher::~BaseConfigDispatcher() = default;

void BaseConfigDispatcher::incrementConfigKey(bool force)
{
    // Counts requests, not keys, and so rises for a postponed commit too; commitDelivered() relies
    // on that.
    ++m_commitCount;
    if (m_broadcastDepth > 0) {
        // Applied when the running broadcast has reached every subscriber.
        m_commitPending = true;
        return;
    }
    BroadcastGuard guard(this);
    // Several edits made during one broadcast share the next key. If key 5 is being sent and two
    // subscribers each change something, one more pass sends both changes under key 6.
    do {
        m_commitPending = false;
        // After the largest key the count goes on at 0, so a larger key is not proof of a newer
        // configuration.
        configKey = configKey == std::numeric_limits<ConfigKey>::max() ? 0 : configKey + 1;
        qDebug().noquote() << QStringLiteral("Configuration committed under key %1%2")
                                  .arg(configKey)
                                  .arg(force ? QStringLiteral(" (forced)") : QString());
        force = false;
        sendConfigKeyCache();
    } while (m_commitPending);
}

void BaseConfigDispatcher::sendConfigKeyCache()
{
    BroadcastGuard guard(this);
    emitCache(false);
}

void BaseConfigDispatcher::sendCache()
{
    // Sends everything again under the current key, the device list included even when it is
    // unchanged.
    BroadcastGuard guard(this);
    emitCache(true);
}

void BaseConfigDispatcher::emitCache(bool deviceListAlways)
{
    // A copy: a subscriber that edits the cache in place while this runs must not change what the
    // later subscribers of this broadcast receive. The board map is shared, not copied.
    const BaseDeviceAppConfig config = getAppConfigCache();
    const ConfigKey key = configKey;
    const qem::SelfEqualScope known(m_knownSelfEqual);

    emit configChanged(key, config);
    for (auto it = config.deviceConfigs.cbegin(); it != config.deviceConfigs.cend(); ++it)
        emit deviceConfigChanged(it.key(), key, it.value());

    const ModularDeviceConfig &common = config.commonConfig;
    emit trigCtrlStatConfigChanged(common.trigCtrlStatConfig);
    emit firFilterConfigChanged(common.firFilterConfig);
    emit waveBlcConfigChanged(common.waveBlcConfig);
    emit ttlCfgChanged(common.ttlIoConfig);
    emit preamplifierConfigChanged(common.preamplifierConfig);
    emit adcLemoMuxConfigChanged(common.adcLemoMuxConfig);
    emit runLogicConfigChanged(common.runLogicConfig);

    const DeviceIndexEnabledMap devices = config.getDeviceIndexEnabledMap();
    // A commit that leaves the device list as last sent does not repeat it. The list is remembered
    // before the signal, so the comparison is already up to date while subscribers run.
    if (deviceListAlways || !qem::valueEqual(devices, m_lastDeviceList)) {
        m_lastDeviceList = devices;
        emit deviceListChanged(devices);
    }
}

void BaseConfigDispatcher::emitCachedConfig()
{
    // Only the whole document goes out here, under the unchanged key, without the signals for
    // single boards and blocks.
    BroadcastGuard guard(this);
    const BaseDeviceAppConfig config = getAppConfigCache();
    emit configChanged(configKey, config);
}

void BaseConfigDispatcher::forwardDeviceConfig(const DeviceIndex &index)
{
    // The cache is read when the queued call runs, not when it is requested: the board's
    // configuration and key are those of that later moment, and a board not in the cache then
    // sends nothing.
    QMetaObject::invokeMethod(
        this,
        [this, index] {
            const BaseDeviceAppConfig &config = getAppConfigCache();
            const auto it = config.deviceConfigs.constFind(index);
            if (it == config.deviceConfigs.cend())
                return;
            // A copy, because a subscriber may change the board map while the signal is being
            // delivered.
            const ModularDeviceConfig entry = it.value();
            emit deviceConfigChanged(index, configKey, entry);
        },
        Qt::QueuedConnection);
}

void BaseConfigDispatcher::setConfig(const BaseDeviceAppConfig &config)
{
    // The one comparison with the cache also lets the new document keep the cache's data wherever
    // it holds the same values: the subscribers' comparisons with what they hold then walk only
    // what changed.
    BaseDeviceAppConfig next = config;
    BaseDeviceAppConfig &cache = getAppConfigCache();
    const qem::SelfEqualScope known(m_knownSelfEqual); // what a sender kept of the last commit
    // True means the new document equals the cache, so neither key nor cache changes.
    if (qem::shareUnchangedData(next, cache, m_knownSelfEqual))
        return;
    cache = std::move(next);
    incrementConfigKey(false);
}

void BaseConfigDispatcher::commitDelivered(const BaseDeviceAppConfig &config)
{
    // The first delivery must reach subscribers even when it equals the cache. setConfig() then
    // requests no commit, the count stays the same, and one is forced; otherwise its own commit is
    // enough.
    const quint64 before = m_commitCount;
    setConfig(config);
    if (m_commitCount == before)
        incrementConfigKey(true);
}

void BaseConfigDispatcher::setDeviceConfig(const DeviceIndex &, const ModularDeviceConfig &) {}

void BaseConfigDispatcher::setDeviceList(const DeviceIndexEnabledMap &map)
{
    BaseDeviceAppConfig &cache = getAppConfigCache();
    bool changed = false;
    // Boards the map does not name stay as they are. With A off and B on in the cache, a map
    // holding only A as on turns A on and leaves B on. All changes of one map go out in a single
    // commit.
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (it.key().isNull())
            continue;
        if (!cache.deviceConfigs.contains(it.key()))
            changed = true;
        ModularDeviceConfig &entry = cache.findDevice(it.key());
        if (entry.enabled != it.value().enabled) {
            entry.enabled = it.value().enabled;
            changed = true;
        }
    }
    if (changed)
        incrementConfigKey(false);
}

// Keeps a block the same in the common configuration and in every board. A board that differs is
// enough for a commit: with the common block and board A at the new value but board B at another,
// the comparison stops at B, all are written and one commit follows.
template <class Block>
void BaseConfigDispatcher::setSharedBlock(Block ModularDeviceConfig::*member, const Block &value)
{
    BaseDeviceAppConfig &cache = getAppConfigCache();
    bool equal = qem::valueEqual(cache.commonConfig.*member, value);
    for (auto it = cache.deviceConfigs.cbegin(); equal && it != cache.deviceConfigs.cend(); ++it)
        equal = qem::valueEqual(it.value().*member, value);
    if (equal)
        return;
    cache.commonConfig.*member = value;
    for (auto it = cache.deviceConfigs.begin(); it != cache.deviceConfigs.end(); ++it)
        it.value().*member = value;
    incrementConfigKey(false);
}

void BaseConfigDispatcher::setTrigCtrlStatConfig(const TrigCtrlStatConfig &config)
{
    setSharedBlock(&ModularDeviceConfig::trigCtrlStatConfig, config);
}

void BaseConfigDispatcher::setFirFilterConfig(const FirFilterConfig &config)
{
    setSharedBlock(&ModularDeviceConfig::firFilterConfig, config);
}

void BaseConfigDispatcher::setWaveBlcConfig(const WaveBlcConfig &config)
{
    setSharedBlock(&ModularDeviceConfig::waveBlcConfig, config);
}

void BaseConfigDispatcher::setTtlCfg(const TtlIoConfig &config)
{
    setSharedBlock(&ModularDeviceConfig::ttlIoConfig, config);
}

void BaseConfigDispatcher::setPreamplifierConfig(const Ad5622Config &config)
{
    setSharedBlock(&ModularDeviceConfig::preamplifierConfig, config);
}

void BaseConfigDispatcher::setAdcLemoMuxConfig(const AdcLemoMuxCtrlConfig &config)
{
    setSharedBlock(&ModularDeviceConfig::adcLemoMuxConfig, config);
}

void BaseConfigDispatcher::setRunLogicConfig(const RunLogicConfig &config)
{
    setSharedBlock(&ModularDeviceConfig::runLogicConfig, config);
}

void BaseConfigDispatcher::setAllowRemoteControl(bool allow)
{
    BaseDeviceAppConfig &cache = getAppConfigCache();
    if (cache.allowRemoteControl == allow)
        return;
    cache.allowRemoteControl = allow;
    incrementConfigKey(false);
}

void BaseConfigDispatcher::configSelectorChanged(const ConfigIndexName &selector)
{
    // Before the first selection there is nothing to compare with, so the first one is always
    // announced. Neither the cache nor the key changes here.
    if (m_selector && *m_selector == selector)
        return;
    m_selector = selector;
    emit switch_to_config(selector);
}
