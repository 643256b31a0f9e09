// libFuzzer harness: the bytes a run-control peer sends, cut into lines as its connection cuts
// them and read as requests. The first byte sets the line limit (1..256 bytes, so that over-long
// lines are common), the second the size of the pieces the bytes arrive in, the third after how
// many lines the receiver stops (0: never). Whatever the pieces, the lines and the outcome are
// those of the whole text.

#include <qem-daq/rc/LineFramer.h>
#include <qem-daq/rc/RcProtocol.h>

#include <QList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

int textLength(const QByteArray &line)
{
    return line.endsWith('\r') ? line.size() - 1 : line.size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    const int maxLineLength = 1 + data[0];
    const int piece = 1 + data[1];
    const int stopAfter = data[2];
    const QByteArray text = QByteArray::fromRawData(reinterpret_cast<const char *>(data + 3), int(size - 3));

    // What the whole text holds: its lines up to the first one over the limit (a line that has not
    // ended counts as soon as it is over the limit).
    QList<QByteArray> expected;
    LineFramer::Outcome expectedOutcome = LineFramer::Outcome::Read;
    int start = 0;
    for (;;) {
        const int end = text.indexOf('\n', start);
        QByteArray line = text.mid(start, end < 0 ? -1 : end - start);
        if (textLength(line) > maxLineLength) {
            expectedOutcome = LineFramer::Outcome::LineTooLong;
            break;
        }
        if (end < 0)
            break;
        if (line.endsWith('\r'))
            line.chop(1);
        expected.append(line);
        if (stopAfter > 0 && expected.size() == stopAfter) {
            expectedOutcome = LineFramer::Outcome::Stopped;
            break;
        }
        start = end + 1;
    }

    LineFramer framer(maxLineLength);
    QList<QByteArray> received;
    LineFramer::Outcome outcome = LineFramer::Outcome::Read;
    for (int at = 0; at < text.size() && outcome == LineFramer::Outcome::Read; at += piece) {
        outcome = framer.append(text.mid(at, piece), [&](const QByteArray &line) {
            if (line.contains('\n') || line.size() > maxLineLength)
                std::abort();
            received.append(line);
            // Each line is read as the server reads it: a request or a reason, never both.
            const RcRequest request = parseRcRequest(line);
            if ((request.command == RcRequest::Command::Invalid) == request.error.isEmpty())
                std::abort();
            return stopAfter == 0 || received.size() < stopAfter;
        });
        // Never more held than one line begun (and a "\r" that may start its end).
        if (framer.pendingSize() > maxLineLength + 1)
            std::abort();
    }
    if (outcome != expectedOutcome || received != expected)
        std::abort();
    if (outcome != LineFramer::Outcome::Read && framer.pendingSize() != 0)
        std::abort();
    return 0;
}
