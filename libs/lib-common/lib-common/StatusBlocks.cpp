/*
 * Turns raw status words into counters, texts and times. Lookups by index check the range before
 * touching the fixed arrays, and a bad index yields a warning and a zero value.
 */
#include "StatusBlocks.h"

#include <QDebug>

quint64 RunStatistic::getCounter(CounterIndex index) const
{
    // CounterCount is itself an enumerator, so a caller can pass it and it must be rejected too.
    if (index < 0 || index >= CounterCount) {
        qWarning().noquote() << QStringLiteral("Run statistic has no counter %1").arg(static_cast<int>(index));
        return 0;
    }
    return counters[static_cast<std::size_t>(index)];
}

QString HptdcStatus::getSummary() const
{
    QStringList findings;
    if (!pllLocked)
        findings << QStringLiteral("PLL not locked");
    if (!dllLocked)
        findings << QStringLiteral("DLL not locked");
    // Padding to four hex digits shows the whole 16-bit word: 0x2A reads "0x002a".
    if (errorBits != 0)
        findings << QStringLiteral("Error bits: 0x%1").arg(errorBits, 4, 16, QLatin1Char('0'));
    if (fifoOverflows != 0)
        findings << QStringLiteral("FIFO overflows: %1").arg(fifoOverflows);
    return findings.join(QLatin1Char('\n'));
}

QStringList GixDecDesChStatus::getStatusStringList() const
{
    QStringList texts;
    texts << ((status & RxLocked) ? QStringLiteral("Rx locked") : QStringLiteral("Rx not locked"));
    texts << ((status & Aligned) ? QStringLiteral("Word aligned") : QStringLiteral("Word not aligned"));
    if (status & CodeError)
        texts << QStringLiteral("Code error");
    // Bits without a name are listed by number: 0x000B gives "Rx locked", "Word aligned", "Bit 3
    // set".
    for (int bit = 3; bit < 16; ++bit)
        if (status & (1u << bit))
            texts << QStringLiteral("Bit %1 set").arg(bit);
    return texts;
}

quint64 WrStatus::rawTimeCode() const
{
    // The mask keeps an oversized cycle count out of the seconds; 2 s and 5 cycles make
    // 0x20000005.
    const quint64 cycleMask = (quint64(1) << CycleBits) - 1;
    return (taiSeconds << CycleBits) | (quint64(cycles) & cycleMask);
}

TaiTime WrStatus::timeCode() const
{
    return TaiTime::fromTimeCode(rawTimeCode());
}

TaiTime WrStatus::savedTimeCode(int index) const
{
    if (index < 0 || index >= SavedTimeCodeCount) {
        qWarning().noquote() << QStringLiteral("No saved White Rabbit time code %1 (0 to %2)")
                          .arg(index)
                          .arg(SavedTimeCodeCount - 1);
        return TaiTime();
    }
    return TaiTime::fromTimeCode(savedTimeCodes[static_cast<std::size_t>(index)]);
}
