#pragma once
// The process's configuration dispatcher: holds the application configuration, stamps every
// committed change with a new ConfigKey and sends it to every subscriber, whole and per board, plus
// the shared blocks their editors show.
//
// Commits never nest: a commit asked for while a broadcast runs (from inside a subscriber's slot)
// is applied once that broadcast has reached everybody, so every subscriber ends holding the
// newest configuration and sees the keys in increasing order.

#include "AbstractConfigDb.h"
#include "AbstractDispatcher.h"

#include <lib-common/BaseDeviceAppConfig.h>
#include <lib-common/ConfigIndexName.h>
#include <lib-common/DeviceIndex.h>
#include <lib-common/ModularDeviceConfig.h>
#include <lib-common/ValueEquality.h>
#include <lib-common/ValueSharing.h>
#include <lib-common/ConfigKey.h>

#include <QMetaObject>
#include <QString>

#include <optional>
#include <type_traits>

namespace qem::config_detail {

// Picks the member of a subscriber that a subscription links: the member itself when it is not
// overloaded, else the first overload whose pointer type is in the list.
#define QEM_DEFINE_MEMBER_PICKER(member)                                                                   \
    template <class Ptr, class T, class = void>                                                           \
    struct Has_##member : std::false_type                                                                 \
    {};                                                                                                   \
    template <class Ptr, class T>                                                                         \
    struct Has_##member<Ptr, T, std::void_t<decltype(static_cast<Ptr>(&T::member))>> : std::true_type     \
    {};                                                                                                   \
    template <class T, class = void>                                                                      \
    struct Unique_##member : std::false_type                                                              \
    {};                                                                                                   \
    template <class T>                                                                                    \
    struct Unique_##member<T, std::void_t<decltype(&T::member)>> : std::true_type                         \
    {};                                                                                                   \
    template <class T, class P1, class... Rest>                                                           \
    constexpr auto pick_##member()                                                                        \
    {                                                                                                     \
        if constexpr (Unique_##member<T>::value)                                                          \
            return &T::member;                                                                            \
        else if constexpr (Has_##member<P1, T>::value)                                                    \
            return static_cast<P1>(&T::member);                                                           \
        else if constexpr (sizeof...(Rest) > 0)                                                           \
            return pick_##member<T, Rest...>();                                                           \
        else                                                                                              \
            return &T::member;                                                                            \
    }

QEM_DEFINE_MEMBER_PICKER(setConfig)
QEM_DEFINE_MEMBER_PICKER(configChanged)
QEM_DEFINE_MEMBER_PICKER(switch_to_config)
QEM_DEFINE_MEMBER_PICKER(configSelectorChanged)

#undef QEM_DEFINE_MEMBER_PICKER

template <class T>
constexpr auto configSlot()
{
    return pick_setConfig<T, void (T::*)(const ConfigKey &, const BaseDeviceAppConfig &),
                          void (T::*)(ConfigKey, BaseDeviceAppConfig)>();
}
template <class T>
constexpr auto configSignal()
{
    return pick_configChanged<T, void (T::*)(const BaseDeviceAppConfig &) const,
                              void (T::*)(BaseDeviceAppConfig) const, void (T::*)(const BaseDeviceAppConfig &),
                              void (T::*)(BaseDeviceAppConfig)>();
}
template <class T>
constexpr auto selectorSignal()
{
    return pick_switch_to_config<T, void (T::*)(const ConfigIndexName &) const, void (T::*)(ConfigIndexName) const,
                                 void (T::*)(const ConfigIndexName &), void (T::*)(ConfigIndexName)>();
}
template <class T>
constexpr auto selectorSlot()
{
    return pick_configSelectorChanged<T, void (T::*)(const ConfigIndexName &), void (T::*)(ConfigIndexName)>();
}

} // namespace qem::config_detail

class BaseConfigDispatcher : public AbstractDispatcher
{
    Q_OBJECT

public:
    explicit BaseConfigDispatcher(QObject *parent = nullptr);
    ~BaseConfigDispatcher() override;

    // The cached configuration, never null. Subclasses' slots edit it in place and then commit
    // with incrementConfigKey().
    virtual BaseDeviceAppConfig &getAppConfigCache() = 0;
    const BaseDeviceAppConfig &getAppConfigCache() const
    {
        return const_cast<BaseConfigDispatcher *>(this)->getAppConfigCache();
    }
    DeviceIndexEnabledMap getDeviceIndexEnabledMap() const { return getAppConfigCache().getDeviceIndexEnabledMap(); }

    // The key of the configuration last committed; -1 before the first commit.
    ConfigKey getConfigKey() const { return configKey; }
    // The configuration selection last announced (empty before the first).
    std::optional<ConfigIndexName> getConfigSelector() const { return m_selector; }
    // True while a broadcast runs; commits asked for meanwhile wait for its end.
    bool isBroadcasting() const { return m_broadcastDepth > 0; }

    // Commits the cache: a new key, then sendConfigKeyCache(). Every call commits, changed or not;
    // `force` marks a commit made although nothing changed (the store's first delivery) and only
    // shows in the log.
    void incrementConfigKey(bool force = false);

    // Links a subscriber both ways: its configChanged(BaseDeviceAppConfig) to setConfig, and
    // configChanged(ConfigKey, BaseDeviceAppConfig) to its setConfig; then emits the cached
    // configuration at once, to every receiver linked so far. A configuration store is also linked
    // for its first delivery (commitDelivered).
    template <class T>
    void subscribeConfig(T *obj);

    // Links a subscriber's selector both ways (unique connections); sends nothing.
    template <class T>
    void subscribeCS(T *obj);

    // Hands a board, on a later pass of the event loop, its current entry and the current key
    // through deviceConfigChanged for its index alone; nothing when the board has no entry then.
    template <class Board>
    void forwardDeviceConfig(Board *board)
    {
        if (board)
            forwardDeviceConfig(board->getDeviceIndex());
    }
    void forwardDeviceConfig(const DeviceIndex &index);

public slots:
    // A whole new configuration: equal to the cache, nothing; else stored (keeping the cache's
    // data wherever the values are the same) and committed.
    virtual void setConfig(const BaseDeviceAppConfig &config);
    // One board's configuration from an editor; nothing here (programs override it).
    virtual void setDeviceConfig(const DeviceIndex &index, const ModularDeviceConfig &config);
    // The boards the device dispatcher knows: missing ones are added (a copy of the common
    // configuration under their index), every named board takes its enabled flag from the map;
    // committed only when something changed.
    virtual void setDeviceList(const DeviceIndexEnabledMap &map);

    // Shared blocks: equal in the common configuration and every board, nothing; else written
    // into the common configuration and every board, then committed.
    virtual void setTrigCtrlStatConfig(const TrigCtrlStatConfig &config);
    virtual void setFirFilterConfig(const FirFilterConfig &config);
    virtual void setWaveBlcConfig(const WaveBlcConfig &config);
    virtual void setTtlCfg(const TtlIoConfig &config);
    virtual void setPreamplifierConfig(const Ad5622Config &config);
    virtual void setAdcLemoMuxConfig(const AdcLemoMuxCtrlConfig &config);
    virtual void setRunLogicConfig(const RunLogicConfig &config);
    virtual void setAllowRemoteControl(bool allow);

    // A configuration selection from a subscriber: a new one is kept and passed to all selector
    // subscribers; the same again does nothing, so the links never ping-pong.
    virtual void configSelectorChanged(const ConfigIndexName &selector);

    // Sends the cache again under its current key (no new key), with the device list.
    virtual void sendCache();

    // The configuration store's first delivery: always committed, even when it equals the cache,
    // so that every subscriber hears of it.
    void commitDelivered(const BaseDeviceAppConfig &config);

signals:
    void configChanged(const ConfigKey &key, const BaseDeviceAppConfig &config) const;
    void deviceConfigChanged(const DeviceIndex &index, const ConfigKey &key, const ModularDeviceConfig &config) const;
    void deviceListChanged(const DeviceIndexEnabledMap &map) const;
    void switch_to_config(const ConfigIndexName &selector) const;

    void trigCtrlStatConfigChanged(const TrigCtrlStatConfig &config) const;
    void firFilterConfigChanged(const FirFilterConfig &config) const;
    void waveBlcConfigChanged(const WaveBlcConfig &config) const;
    void ttlCfgChanged(const TtlIoConfig &config) const;
    void preamplifierConfigChanged(const Ad5622Config &config) const;
    void adcLemoMuxConfigChanged(const AdcLemoMuxCtrlConfig &config) const;
    void runLogicConfigChanged(const RunLogicConfig &config) const;

protected:
    // Sends the cache under the key just made: configChanged, one deviceConfigChanged per board
    // entry, the shared blocks, and deviceListChanged when the enabled map changed. Overrides call
    // the base first.
    virtual void sendConfigKeyCache();

    // Marks a broadcast; commits asked for while one runs are applied when the outermost ends.
    class BroadcastGuard
    {
    public:
        explicit BroadcastGuard(BaseConfigDispatcher *dispatcher);
        ~BroadcastGuard();
        BroadcastGuard(const BroadcastGuard &) = delete;
        BroadcastGuard &operator=(const BroadcastGuard &) = delete;

    private:
        BaseConfigDispatcher *m_dispatcher;
    };

    ConfigKey configKey = -1;

private:
    void emitCache(bool deviceListAlways);
    void emitCachedConfig();
    template <class Block>
    void setSharedBlock(Block ModularDeviceConfig::*member, const Block &value);

    int m_broadcastDepth = 0;
    bool m_commitPending = false;
    quint64 m_commitCount = 0;
    DeviceIndexEnabledMap m_lastDeviceList;
    std::optional<ConfigIndexName> m_selector;
    // The cache's data blocks known free of NaN, which the subscribers' comparisons need not walk.
    qem::KnownSelfEqual m_knownSelfEqual;
};

template <class T>
void BaseConfigDispatcher::subscribeConfig(T *obj)
{
    if (!obj)
        return;
    connect(obj, qem::config_detail::configSignal<T>(), this, &BaseConfigDispatcher::setConfig);
    connect(this, &BaseConfigDispatcher::configChanged, obj, qem::config_detail::configSlot<T>());
    if constexpr (std::is_base_of_v<AbstractConfigDb, T>)
        connect(obj, &AbstractConfigDb::configDelivered, this, &BaseConfigDispatcher::commitDelivered,
                Qt::UniqueConnection);
    logConnection(obj, QStringLiteral("AppConfig"), QStringLiteral("<->"));
    emitCachedConfig();
}

template <class T>
void BaseConfigDispatcher::subscribeCS(T *obj)
{
    if (!obj)
        return;
    connect(this, &BaseConfigDispatcher::switch_to_config, obj, qem::config_detail::selectorSlot<T>(),
            Qt::UniqueConnection);
    connect(obj, qem::config_detail::selectorSignal<T>(), this, &BaseConfigDispatcher::configSelectorChanged,
            Qt::UniqueConnection);
    logConnection(obj, QStringLiteral("ConfigIndexName"), QStringLiteral("<->"));
}
