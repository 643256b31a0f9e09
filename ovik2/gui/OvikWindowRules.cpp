/*
 * Stateless functions that turn configuration, state and board status into warnings, colours,
 * limits and permissions. The results depend on the arguments alone, so they can be called in any
 * order.
 */
#include "OvikWindowRules.h"

#include <algorithm>

namespace OvikWindowRules {

Warnings warnings(const OvikCoreConfig &core, const WaveRecConfig &waveRec)
{
    Warnings result;
    // The limits are checked as signed 32-bit values; computed with wrap-around to stay defined.
    const qint32 windows = qint32(core.matchWin * 3u + waveRec.win);
    // A match step is as long as three ADC steps, hence the factor 3. With matchWin 600, a win of
    // 209 gives 2009 and passes; 210 gives 2010 and warns.
    if (waveRec.zsMode != 0 && windows > zsWindowLimit)
        result.zsWindow.append(zsWindowWarning);
    result.matchWin = result.zsWindow;
    if (qint32(core.matchWin) > qint32(core.latency))
        result.matchWin.append(matchWinWarning);
    return result;
}

QColor warningColour(bool widgetEnabled, bool hasWarnings)
{
    if (widgetEnabled)
        return hasWarnings ? QColor(0xFF, 0x88, 0x00) : QColor();
    return hasWarnings ? QColor(0xFF, 0xCC, 0x44) : QColor(0xBF, 0xBF, 0xBF);
}

int matchWinMaximumFor(quint32 latency, bool matchWinLimitEn)
{
    if (!matchWinLimitEn)
        return matchWinMaximum;
    // The minimum is taken unsigned, before the conversion, so a latency of 3000000000 gives 670
    // and not a negative number.
    return int(std::min<quint32>(latency, matchWinMaximum));
}

SpinMaxima spinMaximaFor(int maxSampleCount)
{
    if (maxSampleCount == 0)
        return {defaultLatencyMaximum, defaultAdcWinMaximum};
    // Integer division rounds down: 1000 samples give 333 and 500.
    return {maxSampleCount / 3, maxSampleCount / 2};
}

bool isEditable(FsmState state, bool editAnyState)
{
    if (state == FsmState::Error || state == FsmState::Ready)
        return true;
    return editAnyState && state != FsmState::Calibrating;
}

bool areBoardControlsEnabled(FsmState state)
{
    return state == FsmState::Error || state == FsmState::Ready;
}

std::optional<uint> stopEventNumber(const ModularDeviceStatus &status)
{
    // evNumStatus is tested here because it is dereferenced below.
    if (!status.connected || !status.isRunFinished() || !status.evNumStatus)
        return std::nullopt;
    const uint evNum = uint(status.evNumStatus->evNum);
    if (evNum == 0)
        return std::nullopt;
    return evNum - 1;
}

} // namespace OvikWindowRules
