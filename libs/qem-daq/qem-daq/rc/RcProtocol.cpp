#include "RcProtocol.h"

#include <qem-daq/config/JsonReader.h>
#include <qem-daq/config/JsonTextWriter.h>
#include <qem-daq/rc/RunDocument.h>

#include <QJsonDocument>

#include <cmath>
#include <limits>

namespace {

// JSON numbers are doubles: integers are exact up to 2^53. Larger numbers travel as decimal text.
constexpr double maxExactInteger = 9007199254740992.0;

std::optional<quint64> readUnsigned(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (!std::isfinite(d) || d < 0 || d > maxExactInteger || std::floor(d) != d)
            return std::nullopt;
        return static_cast<quint64>(d);
    }
    if (value.isString()) {
        bool ok = false;
        const quint64 v = value.toString().toULongLong(&ok, 10);
        if (ok)
            return v;
    }
    return std::nullopt;
}

bool readRunId(const QJsonObject &object, RcRunId &runId, QString &error)
{
    const QJsonValue index = object.value(QStringLiteral("runIndex"));
    if (!index.isString() || index.toString().isEmpty()) {
        error = QStringLiteral("\"runIndex\" must be a non-empty string");
        return false;
    }
    const auto number = readUnsigned(object.value(QStringLiteral("runNumber")));
    if (!number || *number > quint64(std::numeric_limits<qint64>::max())) {
        error = QStringLiteral("\"runNumber\" must be a non-negative integer");
        return false;
    }
    runId = RcRunId(index.toString(), static_cast<qint64>(*number), false);
    return true;
}

bool readEventNumber(const QJsonObject &object, const QString &key, QVariant &eventNumber, QString &error)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return true;
    const auto number = readUnsigned(value);
    if (!number) {
        error = QStringLiteral("\"%1\" must be a non-negative integer").arg(key);
        return false;
    }
    eventNumber = QVariant::fromValue<qulonglong>(*number);
    return true;
}

} // namespace

RcRequest parseRcRequest(const QByteArray &line)
{
    RcRequest request;
    JsonReader::Error parseError;
    const std::optional<QJsonDocument> document = JsonReader::read(line, &parseError);
    if (!document) {
        request.error = QStringLiteral("Malformed request: %1 at offset %2").arg(parseError.text).arg(parseError.offset);
        return request;
    }
    if (!document->isObject()) {
        request.error = QStringLiteral("Malformed request: not a JSON object");
        return request;
    }
    const QJsonObject object = document->object();
    const QJsonValue cmd = object.value(QStringLiteral("cmd"));
    if (!cmd.isString()) {
        request.error = QStringLiteral("Malformed request: \"cmd\" must be a string");
        return request;
    }
    request.commandName = cmd.toString();

    QString error;
    if (request.commandName == QLatin1String("start")) {
        if (readRunId(object, request.runId, error)
            && readEventNumber(object, QStringLiteral("startEvNum"), request.eventNumber, error))
            request.command = RcRequest::Command::Start;
    } else if (request.commandName == QLatin1String("stop")) {
        if (readRunId(object, request.runId, error)
            && readEventNumber(object, QStringLiteral("stopEvNum"), request.eventNumber, error))
            request.command = RcRequest::Command::Stop;
    } else if (request.commandName == QLatin1String("status")) {
        request.command = RcRequest::Command::Status;
    } else {
        error = QStringLiteral("Unknown command (%1); use one of: start stop status").arg(request.commandName);
    }
    if (request.command == RcRequest::Command::Invalid)
        request.error = error;
    return request;
}

QByteArray rcLine(const QJsonObject &object)
{
    // Run documents of many boards are large: written directly, as Qt would write them.
    JsonTextWriter writer;
    writer.object(object);
    writer.put('\n');
    return writer.take();
}

QJsonObject rcErrorReply(const QString &text, const QString &commandName)
{
    QJsonObject reply{{QStringLiteral("reply"), QStringLiteral("error")}, {QStringLiteral("text"), text}};
    if (!commandName.isEmpty())
        reply.insert(QStringLiteral("cmd"), commandName);
    return reply;
}

QJsonObject rcForwardedReply(const QString &commandName, const RcRunId &runId)
{
    return QJsonObject{{QStringLiteral("reply"), commandName}, {QStringLiteral("run"), runId.toJsonObject()}};
}

QJsonObject rcStatusReply(std::optional<FsmState> state, bool allowed)
{
    return QJsonObject{{QStringLiteral("reply"), QStringLiteral("status")},
                       {QStringLiteral("state"), state ? QJsonValue(fsmStateToString(*state)) : QJsonValue()},
                       {QStringLiteral("allowed"), allowed}};
}

QJsonObject rcRunMessageEvent(const QString &event, const RcRunId &runId, const QString &text)
{
    return QJsonObject{{QStringLiteral("event"), event},
                       {QStringLiteral("run"), runId.toJsonObject()},
                       {QStringLiteral("text"), text}};
}

QJsonObject rcRunDocumentEvent(const RunDocument &document)
{
    return QJsonObject{{QStringLiteral("event"), QStringLiteral("runDocument")},
                       {QStringLiteral("run"), document.runId.toJsonObject()},
                       {QStringLiteral("client"), clientIndexToJson(document.clientIndex)},
                       {QStringLiteral("config"), document.config}};
}

QJsonObject rcStateEvent(FsmState state)
{
    return QJsonObject{{QStringLiteral("event"), QStringLiteral("state")},
                       {QStringLiteral("state"), fsmStateToString(state)}};
}
