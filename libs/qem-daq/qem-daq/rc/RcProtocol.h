#pragma once
// The line protocol of the run-control server: one compact JSON object per line, both ways.
// Parsing and building are pure functions so that the protocol is tested without sockets.

#include <qem-daq/fsm/FsmState.h>
#include <qem-daq/rc/RcRunId.h>

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QVariant>

#include <optional>

struct RunDocument;

struct RcRequest
{
    enum class Command { Invalid, Start, Stop, Status };

    Command command = Command::Invalid;
    QString commandName; // the "cmd" text as given (empty when missing)
    RcRunId runId;       // start and stop
    QVariant eventNumber; // start: "startEvNum", stop: "stopEvNum"; invalid when absent
    QString error;       // why the line is not a valid request
};

// Reads one line (without its newline). Never throws; a bad line gives Command::Invalid and a reason.
RcRequest parseRcRequest(const QByteArray &line);

// The compact form of `object` followed by a newline.
QByteArray rcLine(const QJsonObject &object);

QJsonObject rcErrorReply(const QString &text, const QString &commandName = QString());
// The lines that carry a run are written whole: the run number goes back exactly and in the form
// the peer gave it (a JSON number or a decimal string), which a JSON object of Qt cannot hold.

// Reply to start and stop: the request was read and passed on; its outcome follows as events.
QByteArray rcForwardedReply(const QString &commandName, const RcRunId &runId);
QJsonObject rcStatusReply(std::optional<FsmState> state, bool allowed);

// {"event":"warning"|"error","run":{...},"text":...}
QByteArray rcRunMessageEvent(const QString &event, const RcRunId &runId, const QString &text);
// {"event":"runDocument","run":{...},"client":{...},"config":{...}}
QByteArray rcRunDocumentEvent(const RunDocument &document);
// {"event":"state","state":"Running"}
QJsonObject rcStateEvent(FsmState state);
