#pragma once
// The one reader for JSON that comes from outside the process: run-control lines, stored
// documents, anything a peer or a file can hand us. Strict JSON (RFC 8259): one object or array,
// valid UTF-8, no NUL byte, no NaN or comments, nesting at most maxDepth levels, and no object that
// repeats a key (Qt's own parser keeps memory for ever on such input, and which value wins is
// anybody's guess).

#include <lib-common/ValueJson.h>

#include <QByteArray>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <optional>

class JsonReader
{
public:
    static constexpr int maxDepth = 1024;

    struct Error
    {
        QString text;
        int offset = 0; // byte offset into the text where reading stopped
    };

    static std::optional<QJsonDocument> read(const QByteArray &text, Error *error = nullptr);
    // As read(); also gives the text of each number that is a member of the top-level object, by
    // its key. Qt holds a number as a double, exact up to 2^53 only: a 64-bit integer is read from
    // this text.
    static std::optional<QJsonDocument> read(const QByteArray &text, Error *error, QHash<QString, QByteArray> *memberNumbers);

    // Reads a JSON object into a record with the framework's converters. Empty on success, else
    // the reason, with the offset for text that is not JSON.
    template <class T>
    static QString readRecord(const QByteArray &text, T &record)
    {
        Error error;
        const std::optional<QJsonDocument> document = read(text, &error);
        if (!document)
            return QStringLiteral("%1 at offset %2").arg(error.text).arg(error.offset);
        if (!document->isObject())
            return QStringLiteral("not a JSON object");
        QString reason;
        qem::json::fromJson(document->object(), record, &reason);
        return reason;
    }
};
