#pragma once
// QVariant converters between the shared records and their JSON form. The library registers them
// when it loads; registerRecordJsonConverters() may be called again by programs and does nothing
// the second time.

#include <lib-common/BaseDeviceAppConfig.h>
#include <qem-daq/fsm/FsmState.h>

#include <QJsonObject>

void registerRecordJsonConverters();

// {"state":6,"name":"Running"}
QJsonObject fsmStateToJson(FsmState state);
// Accepts the object form or a bare state number; empty for anything else.
std::optional<FsmState> fsmStateFromJson(const QJsonValue &json);

// The document's JSON object, as sent in run documents and kept by the configuration store.
QJsonObject appConfigToJson(const BaseDeviceAppConfig &config);
// The same as compact JSON text, byte for byte what Qt writes of appConfigToJson, written directly.
QByteArray appConfigToJsonText(const BaseDeviceAppConfig &config);
// Reads a document; on error returns empty and puts the reason into `error`.
std::optional<BaseDeviceAppConfig> appConfigFromJson(const QJsonValue &json, QString *error = nullptr);
