/*
 * Translates between the JSON lines of a remote control port and the program's request, run and
 * state types. parseRcRequest() parses a line and keeps the source text of its numbers beside the
 * document, so that readRunId() and readEventNumber() can get exact integers through
 * readUnsigned(). Outgoing messages are either a QJsonObject, which rcLine() turns into a line, or
 * finished lines written member by member. The latter write the run with writeRun(), which keeps
 * the run number in the form the peer used.
 */
#include "RcProtocol.h"

#include <qem-daq/config/JsonReader.h>
#include <qem-daq/config/JsonTextWriter.h>
#include <qem-daq/rc/RunDocument.h>

#include <QJsonDocument>

#include <algorithm>
#include <cctype>
#include <limits>

namespace {

// A JSON number without fraction or exponent is an integer, read exactly from its text (Qt holds
// numbers as doubles, exact up to 2^53 only). Any other number counts when the value its text
// writes is a whole number up to 2^53: decided from the text, since a double rounds
// 9007199254740993.0 to 2^53.
constexpr quint64 maxExactInteger = quint64(1) << 53;

using MemberNumbers = QHash<QString, QByteArray>;

// A non-negative number from a request, together with the form it came in, so that an answer can
// repeat that form.
struct Unsigned
{
    quint64 value = 0;
    bool asText = false; // given as a decimal string
};

// The value of a JSON number with a fraction or an exponent when it is a whole number of at most
// 16 digits ("-0.0" is 0; any other minus is refused); empty otherwise.
std::optional<quint64> wholeValue(const QByteArray &text)
{
    int p = 0;
    const bool negative = text.startsWith('-');
    p += negative;
    QByteArray digits; // integer and fraction digits, without the point
    int pointShift = 0; // digits after the point
    for (; p < text.size() && std::isdigit(quint8(text[p])); ++p)
        digits.append(text[p]);
    if (p < text.size() && text[p] == '.')
        for (++p; p < text.size() && std::isdigit(quint8(text[p])); ++p, ++pointShift)
            digits.append(text[p]);
    qint64 exponent = 0;
    if (p < text.size() && (text[p] == 'e' || text[p] == 'E')) {
        ++p;
        const bool down = p < text.size() && text[p] == '-';
        if (p < text.size() && (text[p] == '-' || text[p] == '+'))
            ++p;
        // The cap keeps a long row of exponent digits from overflowing; a capped exponent still
        // ends in a refusal below unless the digits are all zero.
        for (; p < text.size() && std::isdigit(quint8(text[p])); ++p)
            exponent = std::min<qint64>(exponent * 10 + (text[p] - '0'), 1 << 20); // far beyond any digits
        if (down)
            exponent = -exponent;
    }
    // Also refuses the empty text that readUnsigned() passes when the reader recorded none for the
    // member.
    if (p != text.size() || digits.isEmpty())
        return std::nullopt;
    // digits × 10^(exponent − pointShift), with leading and trailing zeros taken off.
    int first = 0;
    while (first < digits.size() && digits[first] == '0')
        ++first;
    int last = digits.size();
    while (last > first && digits[last - 1] == '0')
        --last;
    // Must come before the check of the sign, or "-0.0" would be refused.
    if (first == last)
        return quint64(0);
    if (negative)
        return std::nullopt;
    // The power of ten still missing from the stripped digits. "12.50e1" gives digits "1250",
    // pointShift 2 and exponent 1; one trailing zero is taken off, so shift is 1 - 2 + 1 = 0 and
    // the result is 125. "1.5" gives shift -1: a fraction remains.
    const qint64 shift = exponent - pointShift + (digits.size() - last);
    const qint64 length = last - first + shift;
    // Sixteen digits stay below 10^16, so neither the conversion nor the multiplication below can
    // overflow. The finer limit of 2^53, itself a 16-digit number, is left to readUnsigned().
    if (shift < 0 || length > 16)
        return std::nullopt;
    quint64 v = digits.mid(first, last - first).toULongLong();
    for (qint64 i = 0; i < shift; ++i)
        v *= 10;
    return v;
}

// Digits only, without a leading zero: a number written back in the peer's form is the text it sent
// (toULongLong alone takes " 7", "+7" and "07" as 7).
bool isDecimalText(const QString &text)
{
    if (text.isEmpty() || (text.size() > 1 && text.front() == QLatin1Char('0')))
        return false;
    // Compared with the ASCII digits, because QChar::isDigit() would also accept digits of other
    // scripts.
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

// Takes a plain integer, a number with fraction or exponent that is whole, or a decimal string;
// anything else, a missing member included, gives an empty result.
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
            // Converted from the text without passing through a double, so the full 64-bit range
            // is exact here and the 2^53 limit does not apply.
            const quint64 v = (negative ? text.mid(1) : text).toULongLong(&ok, 10);
            if (!ok || (negative && v != 0))
                return std::nullopt;
            return Unsigned{v, false};
        }
        const auto whole = wholeValue(text);
        // "9007199254740993.0" arrives here as 9007199254740993, one above the limit, and is
        // refused.
        if (!whole || *whole > maxExactInteger)
            return std::nullopt;
        return Unsigned{*whole, false};
    }
    if (value.isString() && isDecimalText(value.toString())) {
        bool ok = false;
        const quint64 v = value.toString().toULongLong(&ok, 10);
        // A string such as "18446744073709551616" is all digits but exceeds 64 bits, so it falls
        // through to the refusal.
        if (ok)
            return Unsigned{v, true};
    }
    return std::nullopt;
}

// Fills runId only when both members are good; on failure it is left alone and error says which
// member was wrong.
bool readRunId(const QJsonObject &object, const MemberNumbers &numbers, RcRunId &runId, QString &error)
{
    const QJsonValue index = object.value(QStringLiteral("runIndex"));
    if (!index.isString() || index.toString().isEmpty()) {
        error = QStringLiteral("\"runIndex\" must be a non-empty string");
        return false;
    }
    const auto number = readUnsigned(object, numbers, QStringLiteral("runNumber"));
    // The run number is stored signed: a value above the qint64 maximum would turn negative in the
    // cast below.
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
    // The event number is optional: absent or null counts as success and leaves eventNumber as it
    // was, while a value of the wrong kind fails the whole request.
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
    // A peer that sent "7" gets "7" back, and one that sent 7 gets 7.
    if (runId.runNumberAsText)
        writer.quotedInteger(runId.runNumber);
    else
        writer.integer(runId.runNumber);
    writer.put('}');
}

} // namespace

// Each failure returns a request with its error text set. The command is assigned only once all
// its members have been read, so the other fields may be partly filled when it is Invalid.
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
    // Stored before the command is checked, so that even an unknown or faulty command can be named
    // in an error reply.
    request.commandName = cmd.toString();

    QString error;
    if (request.commandName == QLatin1String("start")) {
        // The && stops at the first bad member, so its error text is not overwritten by the next
        // one.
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
    // The newline ends the message; the receiving side of a line-based port needs it to find the
    // end.
    writer.put('\n');
    return writer.take();
}

QJsonObject rcErrorReply(const QString &text, const QString &commandName)
{
    QJsonObject reply{{QStringLiteral("reply"), QStringLiteral("error")}, {QStringLiteral("text"), text}};
    // The name is empty when the line failed before "cmd" could be read; the member is then left
    // out.
    if (!commandName.isEmpty())
        reply.insert(QStringLiteral("cmd"), commandName);
    return reply;
}

// Written by hand instead of through a QJsonObject, whose doubles could not hold a run number
// above 2^53 exactly.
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

// An empty state is sent as JSON null, so the "state" member is present in either case.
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
    // Members are put in alphabetical order, the order in which QJsonObject keeps its keys; a new
    // member belongs at its sorted place to keep the output the same as Qt's.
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

// Gives only the object; it still has to go through rcLine() to become a line with its newline.
QJsonObject rcStateEvent(FsmState state)
{
    return QJsonObject{{QStringLiteral("event"), QStringLiteral("state")},
                       {QStringLiteral("state"), fsmStateToString(state)}};
}
