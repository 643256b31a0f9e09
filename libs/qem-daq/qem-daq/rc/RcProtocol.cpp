#include "RcProtocol.h"

#include <qem-daq/config/JsonReader.h>
#include <qem-daq/config/JsonTextWriter.h>
#include <qem-daq/rc/RunDocument.h>

#include <QJsonDocument>

#include <cmath>
#include <limits>

namespace {

// A JSON number without fraction or exponent is an integer, read exactly from its text (Qt holds
// numbers as doubles, exact up to 2^53 only). Any other number counts when it is a whole value up
// to 2^53.
constexpr double maxExactInteger = 9007199254740992.0;

using MemberNumbers = QHash<QString, QByteArray>;

struct Unsigned
{
    quint64 value = 0;
    bool asText = false; // given as a decimal string
};

std::optional<Unsigned> readUnsigned(const QJsonObject &object, const MemberNumbers &numbers, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (value.isDouble()) {
        const QByteArray text = numbers.value(key);
        const bool integer = !text.isEmpty() && !text.contains('.') && !text.contains('e') && !text.contains('E');
        if (integer) {
            // "-0" is 0; any other minus is refused.
            const bool negative = text.startsWith('-');
            bool ok = false;
            const quint64 v = (negative ? text.mid(1) : text).toULongLong(&ok, 10);
            if (!ok || (negative && v != 0))
                return std::nullopt;
            return Unsigned{v, false};
        }
        const double d = value.toDouble();
        if (!std::isfinite(d) || d < 0 || d > maxExactInteger || std::floor(d) != d)
            return std::nullopt;
        return Unsigned{static_cast<quint64>(d), false};
    }
    if (value.isString()) {
        bool ok = false;
        const quint64 v = value.toString().toULongLong(&ok, 10);
        if (ok)
            return Unsigned{v, true};
    }
    return std::nullopt;
}

bool readRunId(const QJsonObject &object, const MemberNumbers &numbers, RcRunId &runId, QString &error)
{
    const QJsonValue index = object.value(QStringLiteral("runIndex"));
    if (!index.isString() || index.toString().isEmpty()) {
        error = QStringLiteral("\"runIndex\" must be a non-empty string");
        return false;
    }
    const auto number = readUnsigned(object, numbers, QStringLiteral("runNumber"));
    if (!number || number->value > quint64(std::numeric_limits<qint64>::max())) {
        error = QStringLiteral("\"runNumber\" must be a non-negative integer");
        return false;
    }
    runId = RcRunId(index.toString(), static_cast<qint64>(number->value), false);
    runId.runNumberAsText = number->asText;
    return true;
}

bool readEventNumber(const QJsonObject &object, const MemberNumbers &numbers, const QString &key, QVariant &eventNumber,
                     QString &error)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return true;
    const auto number = readUnsigned(object, numbers, key);
    if (!number) {
        error = QStringLiteral("\"%1\" must be a non-negative integer").arg(key);
        return false;
    }
    eventNumber = QVariant::fromValue<qulonglong>(number->value);
    return true;
}

// {"local":bool,"runIndex":"...","runNumber":N}: the number in the form the peer gave it.
void writeRun(JsonTextWriter &writer, const RcRunId &runId)
{
    writer.put('{');
    writer.key("local");
    writer.boolean(runId.local);
    writer.put(',');
    writer.key("runIndex");
    writer.string(runId.runIndex);
    writer.put(',');
    writer.key("runNumber");
    if (runId.runNumberAsText)
        writer.quotedInteger(runId.runNumber);
    else
        writer.integer(runId.runNumber);
    writer.put('}');
}

} // namespace

RcRequest parseRcRequest(const QByteArray &line)
{
    RcRequest request;
    JsonReader::Error parseError;
    MemberNumbers numbers;
    const std::optional<QJsonDocument> document = JsonReader::read(line, &parseError, &numbers);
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
        if (readRunId(object, numbers, request.runId, error)
            && readEventNumber(object, numbers, QStringLiteral("startEvNum"), request.eventNumber, error))
            request.command = RcRequest::Command::Start;
    } else if (request.commandName == QLatin1String("stop")) {
        if (readRunId(object, numbers, request.runId, error)
            && readEventNumber(object, numbers, QStringLiteral("stopEvNum"), request.eventNumber, error))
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

QByteArray rcForwardedReply(const QString &commandName, const RcRunId &runId)
{
    JsonTextWriter writer(256);
    writer.put('{');
    writer.key("reply");
    writer.string(commandName);
    writer.put(',');
    writer.key("run");
    writeRun(writer, runId);
    writer.raw("}\n", 2);
    return writer.take();
}

QJsonObject rcStatusReply(std::optional<FsmState> state, bool allowed)
{
    return QJsonObject{{QStringLiteral("reply"), QStringLiteral("status")},
                       {QStringLiteral("state"), state ? QJsonValue(fsmStateToString(*state)) : QJsonValue()},
                       {QStringLiteral("allowed"), allowed}};
}

QByteArray rcRunMessageEvent(const QString &event, const RcRunId &runId, const QString &text)
{
    JsonTextWriter writer(256 + 2 * text.size());
    writer.put('{');
    writer.key("event");
    writer.string(event);
    writer.put(',');
    writer.key("run");
    writeRun(writer, runId);
    writer.put(',');
    writer.key("text");
    writer.string(text);
    writer.raw("}\n", 2);
    return writer.take();
}

QByteArray rcRunDocumentEvent(const RunDocument &document)
{
    // Run documents of many boards are large: written directly, as Qt would write them.
    JsonTextWriter writer;
    writer.put('{');
    writer.key("client");
    writer.object(clientIndexToJson(document.clientIndex));
    writer.put(',');
    writer.key("config");
    writer.object(document.config);
    writer.put(',');
    writer.key("event");
    writer.plainString("runDocument");
    writer.put(',');
    writer.key("run");
    writeRun(writer, document.runId);
    writer.raw("}\n", 2);
    return writer.take();
}

QJsonObject rcStateEvent(FsmState state)
{
    return QJsonObject{{QStringLiteral("event"), QStringLiteral("state")},
                       {QStringLiteral("state"), fsmStateToString(state)}};
}
