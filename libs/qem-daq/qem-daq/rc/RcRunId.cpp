#include "RcRunId.h"

#include <lib-common/ValueEquality.h>

void RcRunId::reset(bool isLocal)
{
    runIndex.clear();
    runNumber = 0;
    local = isLocal;
}

QString RcRunId::toString() const
{
    QString text = QStringLiteral("runIndex='%1' runNumber=%2").arg(runIndex).arg(runNumber);
    if (local)
        text += QStringLiteral(" local");
    return text;
}

QJsonObject RcRunId::toJsonObject() const
{
    return QJsonObject{{QStringLiteral("runIndex"), runIndex},
                       {QStringLiteral("runNumber"), static_cast<double>(runNumber)},
                       {QStringLiteral("local"), local}};
}

bool operator==(const RcRunId &a, const RcRunId &b)
{
    return qem::fieldsEqual(a, b);
}
