// libFuzzer harness: a stored document as its store reads it, built once per record kind
// (QEM_FUZZ_RECORD: a configuration document or a calibration record). What reads is written back,
// and the text written reads back to the same text.

#include <lib-common/BaseDeviceAppConfig.h>
#include <qem-daq/config/CalConfig.h>
#include <qem-daq/config/JsonReader.h>

#include <QJsonDocument>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

template <class T>
void readAndWriteBack(const QByteArray &text)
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
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    readAndWriteBack<QEM_FUZZ_RECORD>(QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size)));
    return 0;
}
