#pragma once
// Helpers of the JSON converters.

#include <QJsonArray>
#include <QJsonValue>
#include <QVariant>
#include <QVector>

namespace ConfigConverterUtil {

// A JSON array with one element per vector element, in order: the element as a variant converted to
// a JSON value (taken as it is when the variant holds one), null when it does not convert.
template <class T>
QJsonValue toJsonValue(const QVector<T> &values)
{
    QJsonArray array;
    for (const T &value : values) {
        QVariant variant = QVariant::fromValue(value);
        if (variant.userType() == QMetaType::QJsonValue)
            array.append(variant.value<QJsonValue>());
        else if (variant.convert(QMetaType::QJsonValue))
            array.append(variant.value<QJsonValue>());
        else
            array.append(QJsonValue(QJsonValue::Null));
    }
    return array;
}

} // namespace ConfigConverterUtil
