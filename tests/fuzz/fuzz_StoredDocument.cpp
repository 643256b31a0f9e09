// libFuzzer harness: a stored document as its store reads it, built once per record kind
// (QEM_FUZZ_RECORD: a configuration document or a calibration record). The input is a stored
// value: its first byte names the form (0 the text itself, 1 zlib, 2 a whole zstd frame, 3 a change,
// whose base text comes first: its length as a little-endian 32-bit number, then the text), the rest
// is the stored bytes. They go through the store's decoding and its strict reader. What reads is
// written back, the text written reads back to the same text, and a text that reads survives
// being kept whole and as a change byte for byte. A change handed a wrong base of the same length
// (a byte of the right one altered) rebuilds the right text or is refused, never another text.

#include <lib-common/BaseDeviceAppConfig.h>
#include <qem-daq/config/CalConfig.h>
#include <qem-daq/config/JsonReader.h>
#include <qem-daq/config/StoredDocumentCodec.h>

#include <QJsonDocument>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

using Form = StoredDocumentCodec::Form;

// A change decoded on bases that differ from `base` in one byte each gives `text` or nothing.
void checkWrongBases(const QByteArray &change, const QByteArray &base, const QByteArray &text)
{
    constexpr int tries = 8;
    for (int k = 0; k < tries && k < base.size(); ++k) {
        QByteArray wrong = base;
        const int at = int(qint64(k) * base.size() / tries);
        wrong[at] = char(wrong.at(at) ^ 1);
        const std::optional<QByteArray> rebuilt = StoredDocumentCodec::decode(Form::Change, change, wrong);
        if (rebuilt && *rebuilt != text)
            std::abort();
    }
}

// Whether a stored change ends with the check of the text it rebuilds.
bool hasCheck(const QByteArray &stored)
{
    static const QByteArray magic("\x57\x2a\x4d\x18\x04\x00\x00\x00", 8);
    return stored.size() > 12 && stored.mid(stored.size() - 12, 8) == magic;
}

template <class T>
void readAndWriteBack(const QByteArray &text, const QByteArray &base)
{
    T record;
    if (!JsonReader::readRecord(text, record).isEmpty())
        return;
    const QByteArray written = QJsonDocument(qem::json::toJson(record).toObject()).toJson(QJsonDocument::Compact);
    // Compared as text: a record holding NaN is not equal to itself.
    T again;
    if (!JsonReader::readRecord(written, again).isEmpty())
        std::abort();
    if (QJsonDocument(qem::json::toJson(again).toObject()).toJson(QJsonDocument::Compact) != written)
        std::abort();
    // Kept again, whole and as the change from the base (or from the text written back).
    if (StoredDocumentCodec::decode(Form::Whole, StoredDocumentCodec::encodeWhole(text), QByteArray()) != text)
        std::abort();
    const QByteArray from = base.isNull() ? written : base;
    if (const auto change = StoredDocumentCodec::encodeChange(from, text, text.size() + 64)) {
        if (StoredDocumentCodec::decode(Form::Change, *change, from) != text)
            std::abort();
        checkWrongBases(*change, from, text);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const auto form = Form(data[0] & 3);
    QByteArray stored = QByteArray::fromRawData(reinterpret_cast<const char *>(data) + 1, int(size - 1));
    QByteArray base;
    if (form == Form::Change) {
        if (stored.size() < 4)
            return 0;
        const quint32 length = quint32(quint8(stored[0])) | quint32(quint8(stored[1])) << 8
                               | quint32(quint8(stored[2])) << 16 | quint32(quint8(stored[3])) << 24;
        if (length > quint32(stored.size() - 4))
            return 0;
        base = stored.mid(4, int(length));
        stored = stored.mid(4 + int(length));
    }
    const std::optional<QByteArray> text = StoredDocumentCodec::decode(form, stored, base);
    if (text && form == Form::Change && hasCheck(stored))
        checkWrongBases(stored, base, *text);
    if (text)
        readAndWriteBack<QEM_FUZZ_RECORD>(*text, base);
    return 0;
}
