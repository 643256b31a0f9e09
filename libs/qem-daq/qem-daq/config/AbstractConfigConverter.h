#pragma once
// The JSON converters of a configuration record as QVariant conversions: the record's lossless
// JSON form (lib-common/ValueJson.h), and the registration of the conversions and of the meta types
// of the record's members. Registering twice does nothing the second time.

#include <lib-common/FieldList.h>
#include <lib-common/ValueJson.h>

#include <QJsonObject>
#include <QJsonValue>
#include <QMetaType>

#include <type_traits>

template <class T>
class AbstractConfigConverter
{
public:
    // Whether the record's JSON form is an object (a record with named members).
    static constexpr bool classIsObject() { return qem::fields::hasFieldList<T>; }

    static QJsonObject toJsonObject(const T &value) { return qem::json::toJson(value).toObject(); }
    static QJsonValue toJsonValue(const T &value) { return qem::json::toJson(value); }
    // A document that does not read gives a default record; callers that must know the reason
    // use qem::json::fromJson, which reports it.
    static T fromJsonObject(const QJsonObject &object) { return fromJsonValue(QJsonValue(object)); }
    static T fromJsonValue(const QJsonValue &json)
    {
        T value;
        if (!qem::json::fromJson(json, value))
            return T();
        return value;
    }

    // Registers the meta type of every member whose type declares one, so that records taken
    // apart travel in queued connections too.
    static void registerSubTypes()
    {
        T probe;
        qem::fields::forEach(probe, [](const char *, auto &member) {
            using Member = std::decay_t<decltype(member)>;
            if constexpr (QMetaTypeId2<Member>::Defined)
                qRegisterMetaType<Member>();
        });
    }

    // Conversions to and from QJsonObject (records only) and QJsonValue, each registered only
    // when none is registered yet.
    static void registerJsonConverters()
    {
        const int type = qRegisterMetaType<T>();
        if constexpr (classIsObject()) {
            if (!QMetaType::hasRegisteredConverterFunction(type, QMetaType::QJsonObject))
                QMetaType::registerConverter<T, QJsonObject>(&AbstractConfigConverter::toJsonObject);
            if (!QMetaType::hasRegisteredConverterFunction(QMetaType::QJsonObject, type))
                QMetaType::registerConverter<QJsonObject, T>(&AbstractConfigConverter::fromJsonObject);
        }
        if (!QMetaType::hasRegisteredConverterFunction(type, QMetaType::QJsonValue))
            QMetaType::registerConverter<T, QJsonValue>(&AbstractConfigConverter::toJsonValue);
        if (!QMetaType::hasRegisteredConverterFunction(QMetaType::QJsonValue, type))
            QMetaType::registerConverter<QJsonValue, T>(&AbstractConfigConverter::fromJsonValue);
    }
};
