/*
 * Resets, prints and compares run identities; equality goes through fieldList(), so two runs that
 * differ only in local or runNumberAsText are unequal.
 */
#include "RcRunId.h"

#include <lib-common/ValueEquality.h>

void RcRunId::reset(bool isLocal)
{
    runIndex.clear();
    runNumber = 0;
    runNumberAsText = false;
    local = isLocal;
}

QString RcRunId::toString() const
{
    QString text = QStringLiteral("runIndex='%1' runNumber=%2").arg(runIndex).arg(runNumber);
    if (local)
        text += QStringLiteral(" local");
    return text;
}

bool operator==(const RcRunId &a, const RcRunId &b)
{
    return qem::fieldsEqual(a, b);
}
