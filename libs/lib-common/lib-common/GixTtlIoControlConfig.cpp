/*
 * Names the TTL input and output signals and describes the words of a whole configuration. Two
 * constant tables, one per direction, supply both the short and the pretty names, and their
 * lengths also decide which signals getInputs() and getOutputs() list. For a word, isOutput()
 * picks the table and signal() the row; toString() then joins the texts of all words.
 */
#include "GixTtlIoControlConfig.h"

#include <QStringList>

namespace {

struct SignalText
{
    const char *name;
    const char *prettyName;
};

// Indexed by the signal's number.
constexpr SignalText InputTexts[] = {
    {"ExtTrig", "External trigger"},
    {"Veto", "Trigger veto"},
    {"BusyIn", "Busy of the readout"},
    {"Spill", "Spill gate"},
    {"ClkIn", "External clock"},
    {"SyncIn", "Synchronisation pulse"},
    {"CalTrig", "Calibration trigger"},
};
// Row order must follow the numbers of GixTtlOutput, since a signal is looked up by position; two
// swapped rows would still compile and give wrong names.
constexpr SignalText OutputTexts[] = {
    {"TofTrig", "TOF trigger (TOF TTL logic)"},
    {"LumTrig", "Luminosity trigger"},
    {"TofOr", "OR of the TOF trigger modules"},
    {"TofAnd", "AND of the TOF trigger modules"},
    {"BusyOut", "Busy of the unit"},
    {"ClkOut", "Clock"},
    {"SyncOut", "Synchronisation pulse"},
    {"Pulser", "Test pulser"},
};
constexpr int InputCount = int(sizeof(InputTexts) / sizeof(InputTexts[0]));
constexpr int OutputCount = int(sizeof(OutputTexts) / sizeof(OutputTexts[0]));
// Stops the build when the table length and the last signal disagree: seven rows require
// CalibTrigger to be 6. A signal numbered after it must take its place in this check.
static_assert(InputCount == int(GixTtlInput::CalibTrigger) + 1, "one text per input");
static_assert(OutputCount == int(GixTtlOutput::Pulser) + 1, "one text per output");

// Unknown numbers (from a word no editor made) are named by their number.
QString text(const SignalText *table, int count, int number, bool pretty)
{
    // The range test has to precede the table access; with seven inputs, 6 is the last valid row
    // and 7 gives "#7".
    if (number < 0 || number >= count)
        return QStringLiteral("#%1").arg(number);
    return QString::fromLatin1(pretty ? table[number].prettyName : table[number].name);
}

} // namespace

QList<GixTtlInput> GixTtlIoControlConfig::getInputs()
{
    QList<GixTtlInput> inputs;
    // Casting the running index relies on the signals being numbered from 0 without gaps, in table
    // order.
    for (int i = 0; i < InputCount; ++i)
        inputs << GixTtlInput(i);
    return inputs;
}

QList<GixTtlOutput> GixTtlIoControlConfig::getOutputs()
{
    QList<GixTtlOutput> outputs;
    for (int i = 0; i < OutputCount; ++i)
        outputs << GixTtlOutput(i);
    return outputs;
}

QString GixTtlIoControlConfig::getName(GixTtlInput input)
{
    return text(InputTexts, InputCount, int(input), false);
}

QString GixTtlIoControlConfig::getName(GixTtlOutput output)
{
    return text(OutputTexts, OutputCount, int(output), false);
}

QString GixTtlIoControlConfig::getPrettyName(GixTtlInput input)
{
    return text(InputTexts, InputCount, int(input), true);
}

QString GixTtlIoControlConfig::getPrettyName(GixTtlOutput output)
{
    return text(OutputTexts, OutputCount, int(output), true);
}

QString GixTtlIoControlConfig::getWordText(const reg_gix_ttl_io_t &word)
{
    // The same number means different signals in each direction: 3 reads "Out: TofAnd" for an
    // output and "In: Spill" for an input.
    if (word.isOutput())
        return QStringLiteral("Out: ") + getName(GixTtlOutput(word.signal()));
    return QStringLiteral("In: ") + getName(GixTtlInput(word.signal()));
}

QString GixTtlIoControlConfig::toString() const
{
    QStringList texts;
    // Positions count from 0 but the text counts from 1, so an input word with signal 1 at
    // position 0 reads "LEMO #1 In: Veto". With no words the result is an empty string.
    for (int n = 0; n < size(); ++n)
        texts << QStringLiteral("LEMO #%1 %2").arg(n + 1).arg(getWordText(at(n)));
    return texts.join(QStringLiteral(", "));
}
