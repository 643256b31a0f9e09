/*
 * Fetches the state word and the counters in one register batch, so a failed batch yields no
 * statistic at all, and the modular status then receives the same empty result.
 */
#include "RunStatModule.h"

#include <qem-daq/device/RegOpWords.h>

#include <lib-common/ModularDeviceStatus.h>

bool RunStatModule::init()
{
    return init_impl();
}

std::optional<RunStatistic> RunStatModule::readStatus() const
{
    // The counters are packed right behind the two state words here, unlike on the board: counter
    // 1 sits in words[6] to words[9] but at registers 0x08 to 0x0B.
    constexpr int counterWords = 4 * RunStatistic::CounterCount;
    quint16 words[2 + counterWords] = {};
    tarnu::RegOpVector ops;
    tarnu::appendReadWords(ops, REG_STATE, words, 2);
    tarnu::appendReadWords(ops, REG_COUNTERS, &words[2], counterWords);
    if (!regOpExecRebased(ops))
        return std::nullopt;
    RunStatistic statistic;
    statistic.state = quint32(tarnu::joinWords(words, 2));
    for (int i = 0; i < RunStatistic::CounterCount; ++i)
        statistic.counters[size_t(i)] = tarnu::joinWords(&words[2 + 4 * i], 4);
    return statistic;
}

bool RunStatModule::readModularStatus(ModularDeviceStatus *status)
{
    status->runStatistic = readStatus();
    return status->runStatistic.has_value();
}
