#include "HovConfigDispatcher.h"

#include "HovConfigFitting.h"

#include <QDebug>

namespace {

// "Class(name) <- Class(name) <- ..." from the object to its top-level ancestor.
QString objectAncestry(const QObject *object)
{
    if (!object)
        return QStringLiteral("(unknown)");
    QStringList parts;
    for (; object; object = object->parent()) {
        const QString name = object->objectName();
        parts << (name.isEmpty() ? QString::fromLatin1(object->metaObject()->className())
                                 : QStringLiteral("%1(%2)").arg(QString::fromLatin1(object->metaObject()->className()), name));
    }
    return parts.join(QStringLiteral(" <- "));
}

} // namespace

HovConfigDispatcher *HovConfigDispatcher::instance()
{
    static HovConfigDispatcher dispatcher(nullptr);
    return &dispatcher;
}

HovConfigDispatcher::HovConfigDispatcher(QObject *parent) : ReadoutAppConfigDispatcher(parent) {}

HovConfigDispatcher::~HovConfigDispatcher() = default;

void HovConfigDispatcher::check_config()
{
    limitHovSliceTimes(getAppConfigCache());
}

void HovConfigDispatcher::setConfig(const BaseDeviceAppConfig &config)
{
    if (config == getAppConfigCache())
        return;
    check_config();
    // The incoming document is limited as well: else a slice time beyond the limit would be
    // stored and sent to the boards until the next edit.
    BaseDeviceAppConfig limited = config;
    limitHovSliceTimes(limited);
    if (limited == getAppConfigCache()) {
        // Only the limit changed it back: the sender still gets the document everybody holds.
        incrementConfigKey(false);
        return;
    }
    ReadoutAppConfigDispatcher::setConfig(limited);
}

void HovConfigDispatcher::setDeviceConfig(const DeviceIndex &index, const ModularDeviceConfig &config)
{
    BaseDeviceAppConfig &cache = getAppConfigCache();
    const auto it = cache.deviceConfigs.find(index);
    if (it == cache.deviceConfigs.end() || it.value() == config)
        return;
    it.value() = config;
    qDebug().noquote() << QStringLiteral("device config changed by %1").arg(objectAncestry(sender()));
    check_config();
    incrementConfigKey(false);
}

void HovConfigDispatcher::setBuildParameters(const DeviceIndex &index, const HovBuildParams &b_params)
{
    BaseDeviceAppConfig &cache = getAppConfigCache();
    const auto it = cache.deviceConfigs.find(index);
    if (it == cache.deviceConfigs.end())
        return;
    fitHovConfigToBuildParams(it.value(), b_params);
    incrementConfigKey(false);
}

void HovConfigDispatcher::resetConfigHistCh()
{
    resetHovHistChannels(getAppConfigCache());
    incrementConfigKey(false);
}

void HovConfigDispatcher::sendConfigKeyCache()
{
    QList<DeviceIndex> disabled;
    if (getAppConfigCache().getDeviceIndexEnabledMap().getEnabled().size() > 1) {
        qWarning().noquote() << QStringLiteral("More then one device in Hov16ve config!");
        keepOneEnabledHovBoard(getAppConfigCache(), &disabled);
    }
    ReadoutAppConfigDispatcher::sendConfigKeyCache();
    const QSet<DeviceIndex> enabled = getAppConfigCache().getDeviceIndexEnabledMap().getEnabled();
    if (!disabled.isEmpty()) {
        // The base sends the board list only when it changed; the board dispatcher and the discovery
        // dialog may still hold the switched-off boards enabled.
        emit deviceListChanged(getAppConfigCache().getDeviceIndexEnabledMap());
        QStringList names;
        for (const DeviceIndex &index : qAsConst(disabled))
            names << index.toString();
        m_keptBoard = enabled.isEmpty() ? DeviceIndex() : *enabled.cbegin();
        setBoardWarning(QStringLiteral("More then one device in Hov16ve config! %1 is used, %2 switched off")
                            .arg(m_keptBoard.toString(), names.join(QStringLiteral(", "))));
    } else if (!m_boardWarning.isEmpty() && enabled != QSet<DeviceIndex>{m_keptBoard}) {
        setBoardWarning(QString());
    }
}

void HovConfigDispatcher::setBoardWarning(const QString &warning)
{
    if (warning == m_boardWarning)
        return;
    m_boardWarning = warning;
    emit boardWarningChanged(warning);
}
