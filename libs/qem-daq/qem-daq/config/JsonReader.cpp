#include "JsonReader.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QVector>

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <QtNumeric>

#include <cstdint>

namespace {

// Builds Qt's values from the reader's events, refusing a repeated key and too deep a nesting.
class QtValueBuilder
{
public:
    using Ch = char;

    std::optional<QJsonDocument> document;
    QString refusal; // why building stopped, when it was the builder that stopped it
    QHash<QString, QByteArray> *memberNumbers = nullptr; // the top-level object's numbers as text

    bool Null() { return add(QJsonValue(QJsonValue::Null)); }
    bool Bool(bool b) { return add(QJsonValue(b)); }
    // Numbers come as their text (the reader's grammar checked) and are converted as Qt converts
    // them: an integer that fits stays one, anything else is a correctly rounded double. (The
    // reader's own conversion gets some inputs wrong: "0E50" is not 0 to it.)
    bool RawNumber(const Ch *text, rapidjson::SizeType length, bool)
    {
        const QByteArray number = QByteArray::fromRawData(text, int(length));
        if (memberNumbers && m_frames.size() == 1 && m_frames.first().isObject)
            memberNumbers->insert(m_frames.first().key, QByteArray(text, int(length)));
        bool ok = false;
        if (!number.contains('.') && !number.contains('e') && !number.contains('E')) {
            const qint64 integer = number.toLongLong(&ok);
            if (ok)
                return add(QJsonValue(integer));
        }
        const double d = number.toDouble(&ok);
        if (!ok || !qIsFinite(d)) {
            refusal = QStringLiteral("Number out of range");
            return false;
        }
        return add(QJsonValue(d));
    }
    // Not called: numbers come as text.
    bool Int(int) { return false; }
    bool Uint(unsigned) { return false; }
    bool Int64(int64_t) { return false; }
    bool Uint64(uint64_t) { return false; }
    bool Double(double) { return false; }
    bool String(const Ch *text, rapidjson::SizeType length, bool)
    {
        return add(QJsonValue(QString::fromUtf8(text, int(length))));
    }

    bool StartObject() { return open(true); }
    bool Key(const Ch *text, rapidjson::SizeType length, bool)
    {
        Frame &frame = m_frames.last();
        frame.key = QString::fromUtf8(text, int(length));
        if (frame.object.contains(frame.key)) {
            refusal = QStringLiteral("repeated key \"%1\"").arg(frame.key.left(64));
            return false;
        }
        return true;
    }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool StartArray() { return open(false); }
    bool EndArray(rapidjson::SizeType) { return close(); }

private:
    struct Frame
    {
        bool isObject = false;
        QJsonObject object;
        QJsonArray array;
        QString key;
    };

    bool open(bool isObject)
    {
        if (m_frames.size() >= JsonReader::maxDepth) {
            refusal = QStringLiteral("nested deeper than %1 levels").arg(JsonReader::maxDepth);
            return false;
        }
        m_frames.append(Frame());
        m_frames.last().isObject = isObject;
        return true;
    }

    bool close()
    {
        Frame frame = m_frames.takeLast();
        if (m_frames.isEmpty()) {
            document = frame.isObject ? QJsonDocument(frame.object) : QJsonDocument(frame.array);
            return true;
        }
        return add(frame.isObject ? QJsonValue(frame.object) : QJsonValue(frame.array));
    }

    bool add(const QJsonValue &value)
    {
        if (m_frames.isEmpty()) {
            refusal = QStringLiteral("not an object or array");
            return false;
        }
        Frame &frame = m_frames.last();
        if (frame.isObject)
            frame.object.insert(frame.key, value);
        else
            frame.array.append(value);
        return true;
    }

    QVector<Frame> m_frames;
};

} // namespace

std::optional<QJsonDocument> JsonReader::read(const QByteArray &text, Error *error)
{
    return read(text, error, nullptr);
}

std::optional<QJsonDocument> JsonReader::read(const QByteArray &text, Error *error, QHash<QString, QByteArray> *memberNumbers)
{
    const auto fail = [error](const QString &reason, qsizetype offset) -> std::optional<QJsonDocument> {
        if (error)
            *error = Error{reason, int(offset)};
        return std::nullopt;
    };
    // The reader takes a NUL byte for the end of the text: JSON holds none, so refuse it first.
    const int nul = text.indexOf('\0');
    if (nul >= 0)
        return fail(QStringLiteral("NUL byte"), nul);

    constexpr unsigned flags = rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag
        | rapidjson::kParseNumbersAsStringsFlag;
    rapidjson::MemoryStream stream(text.constData(), size_t(text.size()));
    rapidjson::Reader reader;
    QtValueBuilder builder;
    builder.memberNumbers = memberNumbers;
    const rapidjson::ParseResult result = reader.Parse<flags>(stream, builder);
    if (result.IsError()) {
        QString reason = builder.refusal;
        if (reason.isEmpty() && result.Code() == rapidjson::kParseErrorStringEscapeInvalid
            && result.Offset() < size_t(text.size()) && static_cast<unsigned char>(text.at(int(result.Offset()))) < 0x20)
            reason = QStringLiteral("Control character in string"); // the reader calls it a bad escape
        if (reason.isEmpty()) {
            reason = QString::fromLatin1(rapidjson::GetParseError_En(result.Code()));
            if (reason.endsWith(QLatin1Char('.')))
                reason.chop(1);
        }
        return fail(reason, qsizetype(result.Offset()));
    }
    if (!builder.document)
        return fail(QStringLiteral("empty"), 0);
    return builder.document;
}
