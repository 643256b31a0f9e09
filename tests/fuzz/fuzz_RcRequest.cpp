// libFuzzer harness: one line from a run-control peer, as the server reads it.

#include <qem-daq/rc/RcProtocol.h>

#include <QJsonDocument>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray line = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    const RcRequest request = parseRcRequest(line);
    // A request is valid or says why not, never both.
    if ((request.command == RcRequest::Command::Invalid) == request.error.isEmpty())
        std::abort();
    // Whatever was read, the reply to it is one line of JSON.
    const QByteArray reply = request.command == RcRequest::Command::Invalid
                                 ? rcLine(rcErrorReply(request.error, request.commandName))
                                 : rcForwardedReply(request.commandName, request.runId);
    if (reply.count('\n') != 1 || !reply.endsWith('\n') || QJsonDocument::fromJson(reply).isNull())
        std::abort();
    // The run number goes back exactly, in the form it came in.
    if (request.command != RcRequest::Command::Invalid && request.command != RcRequest::Command::Status) {
        const QByteArray number = QByteArray::number(request.runId.runNumber);
        if (!reply.contains("\"runNumber\":" + (request.runId.runNumberAsText ? '"' + number + '"' : number) + '}'))
            std::abort();
    }
    return 0;
}
