#pragma once
// The run state machine. Requests are queued and handled on later passes of the event loop, one
// transition per pass, so every receiver of stateChanged sees the states in order even when a
// receiver requests the next state from inside its handler.

#include "FsmState.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <optional>

class QTimer;

// The requests a state machine grants: Ready -> Preparing, Starting, Calibrating,
// AdcSerDesCalibrating; Preparing -> Starting, Stopping; Starting -> Running, Stopping;
// Running -> Stopping; Stopping -> Ready; Calibrating, AdcSerDesCalibrating -> Ready;
// Error -> Stopping, Ready; any state -> Error. A request for the current state is refused.
bool isFsmRequestGranted(FsmState from, FsmState to);

class BaseFsm : public QObject
{
    Q_OBJECT

public:
    explicit BaseFsm(QObject *parent = nullptr);
    ~BaseFsm() override;

    FsmState getState() const { return m_state; }
    // The state, read-only, for code that reads it as a member.
    const FsmState &currentState;

    // Requests not handled yet, oldest first, and the one held until its condition holds.
    QList<FsmState> queuedRequests() const { return m_queue; }
    std::optional<FsmState> heldRequest() const { return m_held; }

    // Milliseconds a state may last before it gives Error; 0 for none. Read at every entry.
    // Preparing, Starting, Stopping 10000; Calibrating, AdcSerDesCalibrating 60000.
    virtual int stateTimeoutMs(const FsmState &state) const;

public slots:
    // Queues the request; it is decided on a later pass of the event loop. Safe from any thread.
    void setRequestState(FsmState state);
    // Logs the state, the inputs and the queued and held requests.
    virtual void printFsmInput() const;

signals:
    void stateChanged(FsmState newState, FsmState oldState) const;

protected:
    enum class Decision { Grant, Refuse, Hold };

    // Decides a request from the current state; the base applies isFsmRequestGranted.
    virtual Decision decideRequest(FsmState from, FsmState to) const;
    // A transition the inputs call for now (NotReady -> Ready and the like); the base has none.
    // Consulted on every pass without a requested transition.
    virtual std::optional<FsmState> automaticTransition() const;
    // Called on entry, after the state is set and before stateChanged is emitted.
    virtual void onStateEntered(FsmState newState, FsmState oldState);
    // Lines that printFsmInput() logs after the state.
    virtual QStringList inputDescription() const;

    // Asks for a pass: call when an input changed.
    void scheduleEvaluation();
    QString logName() const;

private:
    void processPass();
    void enterState(FsmState newState, const QString &reason);
    void onStateTimeout();

    FsmState m_state = FsmState::NotReady;
    QList<FsmState> m_queue;
    std::optional<FsmState> m_held;
    bool m_timeoutExpired = false;
    QTimer *m_passTimer = nullptr;
    QTimer *m_timeoutTimer = nullptr;
};
