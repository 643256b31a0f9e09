#pragma once
// JSON text written straight into one growing buffer, byte for byte what Qt's compact writer
// makes of the same values. Large documents (the stored configuration, run documents, histogram
// messages) cost far less this way than as QJsonObjects handed to Qt's writer.

#include <qem-daq/config/JsonNumberWriter.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <cstring>

class JsonTextWriter
{
public:
    explicit JsonTextWriter(int reserve = 4096);

    void put(char c)
    {
        reserve(1);
        *m_p++ = c;
    }
    void raw(const char *text, int size)
    {
        reserve(size);
        std::memcpy(m_p, text, size_t(size));
        m_p += size;
    }
    // "name": for a name that needs no escape (a member name).
    void key(const char *name);
    void boolean(bool value) { value ? raw("true", 4) : raw("false", 5); }
    void null() { raw("null", 4); }
    void number(double value)
    {
        reserve(jsonNumberMaxChars + jsonWriteSlack);
        m_p = writeJsonNumber(m_p, value);
    }
    void integer(qint64 value)
    {
        reserve(jsonNumberMaxChars + jsonWriteSlack);
        m_p = writeJsonInteger(m_p, value);
    }
    // An unsigned integer in quotes, as 64-bit integers travel.
    void quotedInteger(qint64 value);
    void quotedUnsigned(quint64 value);
    void string(const QString &text);
    // Text that is plain printable ASCII without quotes or backslashes (base64, numbers).
    void plainString(const QByteArray &text);

    void value(const QJsonValue &value);
    void object(const QJsonObject &object);
    void array(const QJsonArray &array);

    int size() const { return int(m_p - m_buffer.constData()); }
    // The text written; the writer is empty afterwards.
    QByteArray take();

private:
    void reserve(int size)
    {
        if (m_end - m_p < size)
            grow(size);
    }
    void grow(int size);

    QByteArray m_buffer;
    char *m_p = nullptr;
    char *m_end = nullptr;
};

// A whole value in Qt's compact form.
QByteArray jsonText(const QJsonValue &value);
QByteArray jsonText(const QJsonObject &object);
