#pragma once
// What a program sends to the run-control peer when a run is running: the run's identity, the
// program's identity and the applied configuration as a JSON object.

#include <lib-common/FieldList.h>
#include <qem-daq/config/ClientIndex.h>
#include <qem-daq/rc/RcRunId.h>

#include <QJsonObject>
#include <QMetaType>

struct RunDocument
{
    RcRunId runId;
    ClientIndex clientIndex;
    QJsonObject config;

    RunDocument() = default;
    RunDocument(const RcRunId &id, const ClientIndex &client, const QJsonObject &configuration)
        : runId(id), clientIndex(client), config(configuration)
    {}

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(RunDocument, runId), QEM_FIELD(RunDocument, clientIndex),
                                 QEM_FIELD(RunDocument, config));
    }
};

bool operator==(const RunDocument &a, const RunDocument &b);
inline bool operator!=(const RunDocument &a, const RunDocument &b)
{
    return !(a == b);
}

// {"programType":28,"programTypeName":"ovik2","siteName":"local","instanceName":"default"}
QJsonObject clientIndexToJson(const ClientIndex &client);

Q_DECLARE_METATYPE(RunDocument)
