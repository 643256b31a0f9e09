#pragma once
// States of the run state machine.

#include <QMetaType>
#include <QString>

enum class FsmState : qint32 {
    NotReady = 1,
    Error = 2,
    Ready = 3,
    Preparing = 4,
    Starting = 5,
    Running = 6,
    Stopping = 7,
    Calibrating = 8,
    AdcSerDesCalibrating = 9,
};

// "NotReady", "Error", "Ready", ...; "Unknown(<n>)" for a value that is no state.
QString fsmStateToString(FsmState state);

Q_DECLARE_METATYPE(FsmState)
