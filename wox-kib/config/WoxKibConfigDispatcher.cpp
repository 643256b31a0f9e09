/*
 * Looks after two blocks of the cached configuration, the common WoxKibConfig and each board's TTL
 * words, and sends them out together with the base's blocks. A setter whose value changes nothing
 * returns early; otherwise the cache is edited in place and the configuration key moves on.
 * Start-up words are kept aside until a board's build parameters tell how many words it needs.
 */
#include "WoxKibConfigDispatcher.h"

Ek24TtlIoConfig fitEk24TtlIoConfig(const Ek24TtlIoConfig &words, int n, const Ek24TtlIoConfig &startup)
{
    // A negative n counts as 0 and gives an empty list.
    n = qMax(0, n);
    if (n <= words.size())
        return words.mid(0, n);
    Ek24TtlIoConfig fitted = words;
    // Configured words are kept and only the gap is filled. With 2 words, n = 4 and 3 start-up
    // words, k = 2 takes start-up word 2, and k = 3 finds none and becomes a zero word.
    for (int k = words.size(); k < n; ++k)
        fitted.append(k < startup.size() ? startup.at(k) : reg_ek24_ttl_io_t{0});
    return fitted;
}

WoxKibConfigDispatcher *WoxKibConfigDispatcher::instance()
{
    static WoxKibConfigDispatcher dispatcher;
    return &dispatcher;
}

WoxKibConfigDispatcher::WoxKibConfigDispatcher(QObject *parent) : ReadoutAppConfigDispatcher(parent)
{
    qRegisterMetaType<WoxKibConfig>("WoxKibConfig");
    qRegisterMetaType<Ek24TtlIoConfig>("Ek24TtlIoConfig");
}

WoxKibConfigDispatcher::~WoxKibConfigDispatcher() = default;

void WoxKibConfigDispatcher::sendCache()
{
    // The guard lasts until the method returns, so the base's blocks and this class's own go out
    // under the same one.
    BroadcastGuard guard(this);
    ReadoutAppConfigDispatcher::sendCache();
    emitOwnBlocks();
}

void WoxKibConfigDispatcher::sendConfigKeyCache()
{
    BroadcastGuard guard(this);
    ReadoutAppConfigDispatcher::sendConfigKeyCache();
    emitOwnBlocks();
}

void WoxKibConfigDispatcher::emitOwnBlocks()
{
    // A copy: a receiver that edits the cache must not change what the later ones are sent.
    const BaseDeviceAppConfig cache = getAppConfigCache();
    emit woxKibConfigChanged(cache.commonConfig.woxKibConfig);
    for (const ModularDeviceConfig &board : cache.deviceConfigs)
        emit ek24TtlIoConfigChanged(board.index, board.ek24TtlIoConfig);
}

void WoxKibConfigDispatcher::setWoxKibConfig(const WoxKibConfig &newConfig)
{
    BaseDeviceAppConfig &cache = getAppConfigCache();
    if (newConfig == cache.commonConfig.woxKibConfig)
        return;
    cache.commonConfig.woxKibConfig = newConfig;
    // unify_config is given the common block, so the new value must be stored before this loop.
    for (ModularDeviceConfig &board : cache.deviceConfigs)
        board.unify_config(cache.commonConfig);
    incrementConfigKey(false);
}

void WoxKibConfigDispatcher::setEk24TtlIoConfig(const DeviceIndex &index, const Ek24TtlIoConfig &newConfig)
{
    BaseDeviceAppConfig &cache = getAppConfigCache();
    const auto board = cache.deviceConfigs.find(index);
    // The test for end() comes first because the second term dereferences board. An unknown index
    // is dropped; no entry is made for it.
    if (board == cache.deviceConfigs.end() || board->ek24TtlIoConfig == newConfig)
        return;
    board->ek24TtlIoConfig = newConfig;
    incrementConfigKey(false);
    emit ek24TtlIoConfigChanged(index, newConfig);
}

void WoxKibConfigDispatcher::setEk24TtlIoBuildParams(const DeviceIndex &index, const Ek24TtlIoBuildParams &bp)
{
    BaseDeviceAppConfig &cache = getAppConfigCache();
    const auto board = cache.deviceConfigs.find(index);
    if (board == cache.deviceConfigs.end() || board->ek24TtlIoConfig.size() == int(bp.nch))
        return;
    // value(index) is an empty list when no start-up words have come in for the board, and the gap
    // is then filled with zero words.
    board->ek24TtlIoConfig = fitEk24TtlIoConfig(board->ek24TtlIoConfig, bp.nch, startupCfgs.value(index));
    incrementConfigKey(false);
}

void WoxKibConfigDispatcher::setEk24TtlIoStartupCfg(const DeviceIndex &index, const Ek24TtlIoConfig &cfg)
{
    // Only stored, for a later setEk24TtlIoBuildParams to use; newer words for the same board
    // replace the older ones.
    startupCfgs.insert(index, cfg);
}
