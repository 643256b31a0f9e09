/*
 * Builds compact JSON text in one byte buffer through a moving write pointer. Each write first
 * reserves its worst-case length, which may reallocate the buffer, and then stores bytes without
 * further checks. value() picks the writer for a QJsonValue's type, and object() and array() call
 * it again for their members, so nesting is handled by recursion. The jsonText() functions run one
 * writer over a whole value and take its buffer.
 */
#include "JsonTextWriter.h"

#include <QJsonDocument>

#include <algorithm>

namespace {

char hexDigit(uint value)
{
    return char(value < 10 ? '0' + value : 'a' + value - 10);
}

// Qt's writer escapes exactly these below 0x80; everything from 0x7f on is left to Qt itself.
bool isPlain(ushort u)
{
    return u >= 0x20 && u < 0x7f && u != '"' && u != '\\';
}

} // namespace

JsonTextWriter::JsonTextWriter(int reserve)
{
    m_buffer.resize(std::max(reserve, 64));
    m_p = m_buffer.data();
    m_end = m_p + m_buffer.size();
}

void JsonTextWriter::grow(int size)
{
    // Counted before the resize: size() subtracts the buffer's start from m_p, and the resize may
    // move that start.
    const int used = this->size();
    // Doubling keeps repeated small writes cheap; the second term covers a single large one: with
    // 4096 bytes, 4000 used and 10000 asked for, the new size is 14064.
    m_buffer.resize(std::max(2 * m_buffer.size(), used + size + 64));
    m_p = m_buffer.data() + used;
    m_end = m_buffer.data() + m_buffer.size();
}

QByteArray JsonTextWriter::take()
{
    // Cuts off the reserved but unwritten tail.
    m_buffer.resize(size());
    QByteArray out = std::move(m_buffer);
    m_buffer = QByteArray();
    m_p = m_end = nullptr;
    return out;
}

void JsonTextWriter::key(const char *name)
{
    const int length = int(std::strlen(name));
    // Two quotes and the colon; the name itself is copied unescaped.
    reserve(length + 3);
    *m_p++ = '"';
    std::memcpy(m_p, name, size_t(length));
    m_p += length;
    *m_p++ = '"';
    *m_p++ = ':';
}

void JsonTextWriter::quotedInteger(qint64 value)
{
    // The number writer may touch bytes past its returned end, hence the slack; the closing quote
    // then overwrites the first of them.
    reserve(jsonNumberMaxChars + jsonWriteSlack + 2);
    *m_p++ = '"';
    m_p = writeJsonInteger(m_p, value);
    *m_p++ = '"';
}

void JsonTextWriter::quotedUnsigned(quint64 value)
{
    reserve(jsonNumberMaxChars + jsonWriteSlack + 2);
    *m_p++ = '"';
    m_p = writeJsonUnsigned(m_p, value);
    *m_p++ = '"';
}

void JsonTextWriter::plainString(const QByteArray &text)
{
    reserve(text.size() + 2);
    *m_p++ = '"';
    std::memcpy(m_p, text.constData(), size_t(text.size()));
    m_p += text.size();
    *m_p++ = '"';
}

void JsonTextWriter::string(const QString &text)
{
    const ushort *const begin = reinterpret_cast<const ushort *>(text.constData());
    const ushort *const end = begin + text.size();
    if (std::any_of(begin, end, [](ushort u) { return u >= 0x7f; })) {
        // Rare in our documents: Qt's own UTF-8 and surrogate handling, unchanged.
        const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
        // Qt gives the string inside an array, so the outer brackets are dropped and its quotes
        // kept.
        raw(array.constData() + 1, array.size() - 2);
        return;
    }
    reserve(6 * text.size() + 2);
    char *p = m_p;
    *p++ = '"';
    for (const ushort *s = begin; s != end; ++s) {
        const ushort u = *s;
        if (isPlain(u)) {
            *p++ = char(u);
            continue;
        }
        *p++ = '\\';
        switch (u) {
        case '"': *p++ = '"'; break;
        case '\\': *p++ = '\\'; break;
        case '\b': *p++ = 'b'; break;
        case '\f': *p++ = 'f'; break;
        case '\n': *p++ = 'n'; break;
        case '\r': *p++ = 'r'; break;
        case '\t': *p++ = 't'; break;
        default:
            *p++ = 'u';
            *p++ = '0';
            *p++ = '0';
            *p++ = hexDigit(u >> 4);
            *p++ = hexDigit(u & 0xf);
        }
    }
    *p++ = '"';
    m_p = p;
}

void JsonTextWriter::value(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        boolean(value.toBool());
        return;
    case QJsonValue::Double:
        // Qt's writer takes every number as a double, 64-bit integers included.
        number(value.toDouble());
        return;
    case QJsonValue::String:
        string(value.toString());
        return;
    case QJsonValue::Array:
        array(value.toArray());
        return;
    case QJsonValue::Object:
        object(value.toObject());
        return;
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        null();
        return;
    }
}

void JsonTextWriter::object(const QJsonObject &object)
{
    put('{');
    bool first = true;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (!first)
            put(',');
        first = false;
        // Keys are arbitrary text here, so they go through the escaping string() rather than
        // key().
        string(it.key());
        put(':');
        value(it.value());
    }
    put('}');
}

void JsonTextWriter::array(const QJsonArray &array)
{
    put('[');
    bool first = true;
    for (const QJsonValue &element : array) {
        if (!first)
            put(',');
        first = false;
        value(element);
    }
    put(']');
}

QByteArray jsonText(const QJsonValue &value)
{
    JsonTextWriter writer;
    writer.value(value);
    return writer.take();
}

QByteArray jsonText(const QJsonObject &object)
{
    JsonTextWriter writer;
    writer.object(object);
    return writer.take();
}
