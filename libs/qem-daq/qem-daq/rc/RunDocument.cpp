/*
 * Compares run documents through their field list and turns a program's identity into JSON, with
 * the program type given both as a value and as a name.
 */
#include "RunDocument.h"

#include <lib-common/ValueEquality.h>

bool operator==(const RunDocument &a, const RunDocument &b)
{
    return qem::fieldsEqual(a, b);
}

QJsonObject clientIndexToJson(const ClientIndex &client)
{
    return QJsonObject{{QStringLiteral("programType"), client.programType.value()},
                       {QStringLiteral("programTypeName"), client.programType.toString()},
                       {QStringLiteral("siteName"), client.programIndex.siteName},
                       {QStringLiteral("instanceName"), client.programIndex.instanceName}};
}
