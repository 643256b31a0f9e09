/*
 * Converts the finite state machine's state and the application configuration to and from JSON,
 * and registers the shared records' converters with Qt's meta-type system. The configuration
 * functions pass the work to qem::json, as a JSON tree or directly as text, while the state has
 * its own small object form. Registration runs by itself at load time.
 */
#include "RecordJson.h"

#include "AbstractConfigConverter.h"

#include <lib-common/CalResult.h>
#include <lib-common/ModularDeviceStatus.h>
#include <lib-common/TaiTime.h>
#include <lib-common/ValueJson.h>
#include <qem-daq/config/RecordJsonText.h>

#include <QCoreApplication>
#include <QJsonValue>
#include <QMetaType>

namespace {

// A document that does not read gives a default record; callers that must know use the functions
// of this header, which report the error.
template <class T>
void registerPair()
{
    AbstractConfigConverter<T>::registerJsonConverters();
}

} // namespace

QJsonObject fsmStateToJson(FsmState state)
{
    return QJsonObject{{QStringLiteral("state"), static_cast<int>(state)},
                       {QStringLiteral("name"), fsmStateToString(state)}};
}

std::optional<FsmState> fsmStateFromJson(const QJsonValue &json)
{
    // An object without "state" yields an undefined value here, which fails the number test below
    // just as a text or null does.
    const QJsonValue number = json.isObject() ? json.toObject().value(QStringLiteral("state")) : json;
    if (!number.isDouble())
        return std::nullopt;
    const double d = number.toDouble();
    // The range is tested before the cast, so the conversion to int cannot overflow; the last test
    // refuses fractions: 6.5 casts to 6, differs, and gives empty.
    if (d < static_cast<int>(FsmState::NotReady) || d > static_cast<int>(FsmState::AdcSerDesCalibrating)
        || d != static_cast<int>(d))
        return std::nullopt;
    return static_cast<FsmState>(static_cast<int>(d));
}

QJsonObject appConfigToJson(const BaseDeviceAppConfig &config)
{
    return qem::json::toJson(config).toObject();
}

QByteArray appConfigToJsonText(const BaseDeviceAppConfig &config)
{
    return qem::json::toJsonText(config);
}

std::optional<BaseDeviceAppConfig> appConfigFromJson(const QJsonValue &json, QString *error)
{
    BaseDeviceAppConfig config;
    if (!qem::json::fromJson(json, config, error))
        return std::nullopt;
    return config;
}

void registerRecordJsonConverters()
{
    registerPair<BaseDeviceAppConfig>();
    registerPair<ModularDeviceConfig>();
    registerPair<CalResult>();
    registerPair<ModularDeviceStatus>();
    registerPair<DeviceIndex>();
    registerPair<TaiTime>();
    const int fsm = qMetaTypeId<FsmState>();
    // Qt refuses a second converter for the same pair of types with a warning, so a repeated call
    // must ask first.
    if (!QMetaType::hasRegisteredConverterFunction(fsm, QMetaType::QJsonObject))
        QMetaType::registerConverter<FsmState, QJsonObject>(&fsmStateToJson);
}

Q_CONSTRUCTOR_FUNCTION(registerRecordJsonConverters)
