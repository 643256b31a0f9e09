#pragma once
// The main window's rules as plain functions: timing warnings, their colours, the spin-box maxima,
// when configuration editing is allowed, and the stop event number taken from a board's status.

#include <lib-common/ConfigBlocks.h>
#include <lib-common/ModularDeviceStatus.h>
#include <qem-daq/fsm/FsmState.h>

#include <QColor>
#include <QStringList>

#include <optional>

namespace OvikWindowRules {

constexpr int defaultLatencyMaximum = 2048;
constexpr int defaultAdcWinMaximum = 625;
constexpr int matchWinMaximum = 670;
// Match window (24 ns steps) plus ADC window (8 ns steps) above this exceeds 16 us.
constexpr qint32 zsWindowLimit = 2009;

inline const QString zsWindowWarning = QStringLiteral("MatchWin+AdcWin > 16us");
inline const QString matchWinWarning = QStringLiteral("MatchWin > Latency");

struct Warnings
{
    QStringList zsWindow; // for the ZS mode combo and the ADC window label
    QStringList matchWin; // for the match window label: the above plus its own
};
Warnings warnings(const OvikCoreConfig &core, const WaveRecConfig &waveRec);

// Foreground colour of a widget marked with warnings (an invalid colour: the palette's own).
QColor warningColour(bool widgetEnabled, bool hasWarnings);

int matchWinMaximumFor(quint32 latency, bool matchWinLimitEn);

struct SpinMaxima
{
    int latency;
    int adcWin;
};
SpinMaxima spinMaximaFor(int maxSampleCount);

// Configuration editors are usable in Error and Ready, or with editAnyState in any state but Calibrating.
bool isEditable(FsmState state, bool editAnyState);
// The board controls (soft reset, stream reset, reconnect) in Error and Ready.
bool areBoardControlsEnabled(FsmState state);

// The last event number of a finished run: the 32-bit event number minus 1, for a connected board
// whose run is finished. None while the board has counted no event (0 would wrap).
std::optional<uint> stopEventNumber(const ModularDeviceStatus &status);

} // namespace OvikWindowRules
