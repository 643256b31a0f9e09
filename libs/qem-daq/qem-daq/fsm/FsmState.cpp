/*
 * Gives the state names used in the log lines.
 */
#include "FsmState.h"

QString fsmStateToString(FsmState state)
{
    switch (state) {
    case FsmState::NotReady: return QStringLiteral("NotReady");
    case FsmState::Error: return QStringLiteral("Error");
    case FsmState::Ready: return QStringLiteral("Ready");
    case FsmState::Preparing: return QStringLiteral("Preparing");
    case FsmState::Starting: return QStringLiteral("Starting");
    case FsmState::Running: return QStringLiteral("Running");
    case FsmState::Stopping: return QStringLiteral("Stopping");
    case FsmState::Calibrating: return QStringLiteral("Calibrating");
    case FsmState::AdcSerDesCalibrating: return QStringLiteral("AdcSerDesCalibrating");
    }
    // Reached when a number outside the enumeration was cast to FsmState: 12 gives Unknown(12).
    // Without a default label, compilers can warn about a state left out of the switch.
    return QStringLiteral("Unknown(%1)").arg(static_cast<int>(state));
}
