/*
 * Composes topics by joining levels with slashes; the state topic yields no value when the
 * instance name cannot serve as one level.
 */
#include "HovTopics.h"

QString hovHistTopic(DaqModule kind, const DeviceIndex &index)
{
    return QString::fromUtf8(kind.toStdString().c_str()) + QLatin1Char('/') + index.getSerialStr();
}

std::optional<QString> hovStateTopic(const ConfigIndexName &selector, QString *error)
{
    // A copy, so that the default can replace an empty name before the check: empty gives
    // state/default/fsm/main, while lab/2 is refused.
    QString instance = selector.programIndex.instanceName;
    if (instance.isEmpty())
        instance = QStringLiteral("default");
    for (const QChar c : {QLatin1Char('/'), QLatin1Char('+'), QLatin1Char('#')}) {
        if (instance.contains(c)) {
            if (error)
                *error = QStringLiteral("instance name '%1' holds '%2', which is not allowed in a topic level")
                             .arg(instance, QString(c));
            return std::nullopt;
        }
    }
    return QStringLiteral("state/%1/fsm/main").arg(instance);
}
