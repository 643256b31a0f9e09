// libFuzzer harness: what the simulation console reads on standard input, in the pieces of 512
// bytes it reads, cut into lines and carried out against two simulated boards. Only a well-formed
// command for a board that exists is carried out, and then the board is as the command says.

#include <qem-daq/sim/SimulatedBoard.h>
#include <qem-daq/sim/SimulatedBoardRegistry.h>
#include <qem-daq/sim/SimulationConsole.h>

#include <QCoreApplication>
#include <QRegularExpression>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

const DeviceIndex boards[] = {DeviceIndex(DeviceId(0xD8), 0x1A2B), DeviceIndex(DeviceId(0x1C), 0x7)};

void setUp()
{
    static int argc = 1;
    static char name[] = "fuzz_SimulationConsole";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    // Every refused line is a warning: keep the fuzzer's output readable.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    for (const DeviceIndex &index : boards)
        SimulatedBoardRegistry::instance().add(new SimulatedBoard(index));
    // The boards go before the registry and the application, as in a program.
    std::atexit([] { SimulatedBoardRegistry::instance().clear(); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = (setUp(), true);
    Q_UNUSED(ready)
    // Hex as Qt reads it: an optional "+" and "0x" before the digits.
    static const QRegularExpression command(
        QStringLiteral("^(offline|online) (\\+?(?:0[xX])?[0-9A-Fa-f]+):(\\+?(?:0[xX])?[0-9A-Fa-f]+)$"));

    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    QByteArray buffer;
    for (int at = 0; at < input.size(); at += 512) {
        buffer.append(input.mid(at, 512));
        for (const QString &line : SimulationConsole::takeLines(buffer)) {
            if (line.isEmpty() || line.contains(QLatin1Char('\n')) || line != line.trimmed())
                std::abort();
            const bool done = SimulationConsole::execute(line);
            const QRegularExpressionMatch match = command.match(line.simplified());
            if (!done)
                continue;
            // Carried out: a command of the form, naming one of the boards, which is now as told.
            if (!match.hasMatch())
                std::abort();
            SimulatedBoard *board = SimulatedBoardRegistry::instance().board(
                DeviceIndex(DeviceId(match.captured(2).toUInt(nullptr, 16)), match.captured(3).toULongLong(nullptr, 16)));
            if (!board || board->isOnline() != (match.captured(1) == QLatin1String("online")))
                std::abort();
        }
        // What is kept between reads stays bounded.
        if (buffer.size() > SimulationConsole::maxLineLength + 512)
            std::abort();
    }
    return 0;
}
