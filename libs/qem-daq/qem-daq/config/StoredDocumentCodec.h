#pragma once
// The forms in which the configuration store keeps a document's text, and their encoding and
// decoding (no SQL here). Today's versions are zstd frames: a whole one holds the text itself, a
// change holds an edit script against the text of an earlier version (its base): spans copied from
// the base and bytes inserted, which for a run's flags or an edited value is a few hundred bytes,
// however large the document, followed by the crc32 of the text it rebuilds, so that a change
// applied to another text of the base's length is found (changes written before carry no check).
// Older stores hold the text itself or a zlib stream (qCompress).
//
// Decoding is strict: whatever the stored bytes are, the result is the exact text that was
// encoded or an error, never a crash, an endless loop or an allocation out of proportion to the
// input.

#include <QByteArray>
#include <QString>

#include <optional>

class StoredDocumentCodec
{
public:
    enum class Form {
        Text,  // the text itself (the first schema)
        Zlib,  // qCompress: the length in four bytes, big-endian, then the zlib stream
        Whole, // a zstd frame of the text
        Change // a zstd frame of an edit script against the base's text
    };

    static QByteArray encodeWhole(const QByteArray &text);
    // The change from `base` to `text`; empty when the edit script would not be smaller than
    // `sizeLimit` bytes (then the whole form serves better).
    static std::optional<QByteArray> encodeChange(const QByteArray &base, const QByteArray &text, int sizeLimit);

    // Whether a change's rebuilt text is compared with its check. A text on the way to the one
    // read needs none: a wrong one shows in the check of the text read, and is then traced.
    enum class Check { Verify, Skip };

    // The text that `stored` holds; `base` is the base's text for a change and ignored otherwise.
    // Empty, with the reason in `error`, when the bytes do not decode.
    static std::optional<QByteArray> decode(Form form, const QByteArray &stored, const QByteArray &base,
                                            QString *error = nullptr, Check check = Check::Verify);
};
