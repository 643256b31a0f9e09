/*
 * Adds up one channel over a counter table and gives counters their display names, which depend on
 * the table's type as well as the number.
 */
#include "DevCounters.h"

unsigned long long KibInputCounters::totalCnt(const BaseDevCounters &table, int ch)
{
    unsigned long long total = 0;
    // A counter that lacks the channel adds 0 and gains no entry: {0: {3: 10}, 1: {3: 5}} gives 15
    // for channel 3.
    for (const QMap<int, unsigned long long> &channels : table)
        total += channels.value(ch, 0);
    return total;
}

QString getDevCountersType(DevCountersTypes type, int counter)
{
    // The type must be settled first, because number 0 is "In spill" in an input table but "Before
    // errors" in the error table.
    switch (type) {
    case DevCountersTypes::Input:
    case DevCountersTypes::InputAfterReduction:
        if (counter == KibInputCounters::InSpill)
            return QStringLiteral("In spill");
        if (counter == KibInputCounters::OutOfSpill)
            return QStringLiteral("Out of spill");
        break;
    case DevCountersTypes::BeforeAfterErrors:
        if (counter == KibErrorCounters::BeforeErrors)
            return QStringLiteral("Before errors");
        if (counter == KibErrorCounters::AfterErrors)
            return QStringLiteral("After errors");
        break;
    }
    // Reached for a number its table does not name, so 2 gives "Counter 2".
    return QStringLiteral("Counter %1").arg(counter);
}
