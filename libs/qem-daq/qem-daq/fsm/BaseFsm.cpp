/*
 * Runs a state machine whose transitions happen only in processPass, driven by a zero-interval
 * timer. Requests, expired time-outs and changed inputs merely record themselves and call
 * scheduleEvaluation; the pass then picks at most one transition and hands it to enterState, which
 * books a further pass. Subclasses steer it through decideRequest, automaticTransition and
 * onStateEntered. The queue, flags and timers have no lock, so everything but setRequestState
 * belongs on the object's own thread.
 */
#include "BaseFsm.h"

#include <QDebug>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

bool isFsmRequestGranted(FsmState from, FsmState to)
{
    // This test comes before the Error rule, so a request for Error while in Error is refused.
    if (from == to)
        return false;
    if (to == FsmState::Error)
        return true;
    switch (from) {
    case FsmState::Ready:
        return to == FsmState::Preparing || to == FsmState::Starting || to == FsmState::Calibrating
            || to == FsmState::AdcSerDesCalibrating;
    case FsmState::Preparing:
        return to == FsmState::Starting || to == FsmState::Stopping;
    case FsmState::Starting:
        return to == FsmState::Running || to == FsmState::Stopping;
    case FsmState::Running:
        return to == FsmState::Stopping;
    case FsmState::Stopping:
        return to == FsmState::Ready;
    case FsmState::Calibrating:
    case FsmState::AdcSerDesCalibrating:
        return to == FsmState::Ready;
    case FsmState::Error:
        return to == FsmState::Stopping || to == FsmState::Ready;
    case FsmState::NotReady:
        return false;
    }
    return false;
}

// currentState can be bound before m_state is initialised, because binding a reference takes the
// address and reads no value.
BaseFsm::BaseFsm(QObject *parent)
    : QObject(parent), currentState(m_state), m_passTimer(new QTimer(this)), m_timeoutTimer(new QTimer(this))
{
    m_passTimer->setSingleShot(true);
    m_passTimer->setInterval(0);
    connect(m_passTimer, &QTimer::timeout, this, &BaseFsm::processPass);
    m_timeoutTimer->setSingleShot(true);
    m_timeoutTimer->setTimerType(Qt::PreciseTimer);
    connect(m_timeoutTimer, &QTimer::timeout, this, &BaseFsm::onStateTimeout);
}

BaseFsm::~BaseFsm() = default;

int BaseFsm::stateTimeoutMs(const FsmState &state) const
{
    switch (state) {
    case FsmState::Preparing:
    case FsmState::Starting:
    case FsmState::Stopping:
        return 10000;
    case FsmState::Calibrating:
    case FsmState::AdcSerDesCalibrating:
        return 60000;
    default:
        return 0;
    }
}

void BaseFsm::setRequestState(FsmState state)
{
    // From another thread the call is reposted to this object's thread, because m_queue has no
    // lock and a QTimer can be started only from the thread it lives in.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, state] { setRequestState(state); }, Qt::QueuedConnection);
        return;
    }
    m_queue.append(state);
    scheduleEvaluation();
}

void BaseFsm::printFsmInput() const
{
    QStringList queued;
    for (FsmState state : m_queue)
        queued << fsmStateToString(state);
    qInfo().noquote() << QStringLiteral("[%1] state %2; queued requests: [%3]; held request: %4")
                             .arg(logName(), fsmStateToString(m_state), queued.join(QStringLiteral(", ")),
                                  m_held ? fsmStateToString(*m_held) : QStringLiteral("none"));
    for (const QString &line : inputDescription())
        qInfo().noquote() << QStringLiteral("[%1] %2").arg(logName(), line);
}

BaseFsm::Decision BaseFsm::decideRequest(FsmState from, FsmState to) const
{
    return isFsmRequestGranted(from, to) ? Decision::Grant : Decision::Refuse;
}

std::optional<FsmState> BaseFsm::automaticTransition() const
{
    return std::nullopt;
}

void BaseFsm::onStateEntered(FsmState, FsmState) {}

QStringList BaseFsm::inputDescription() const
{
    return {};
}

void BaseFsm::scheduleEvaluation()
{
    // Several calls before the next pass share one pass. A single-shot timer is already inactive
    // while its slot runs, so a call made during a pass books another one.
    if (!m_passTimer->isActive())
        m_passTimer->start();
}

QString BaseFsm::logName() const
{
    return objectName().isEmpty() ? QString::fromLatin1(metaObject()->className()) : objectName();
}

void BaseFsm::processPass()
{
    // Queued requests first, then a held request, then an expired time-out, then the inputs.
    while (!m_queue.isEmpty()) {
        const FsmState requested = m_queue.takeFirst();
        switch (decideRequest(m_state, requested)) {
        case Decision::Grant:
            enterState(requested, QStringLiteral("requested"));
            // The remaining requests wait for the next pass and are judged from the new state:
            // with Starting and Running queued in Ready, the first pass enters Starting and the
            // second Running.
            return;
        case Decision::Hold:
            qDebug().noquote() << QStringLiteral("[%1] request %2 held in state %3")
                                      .arg(logName(), fsmStateToString(requested), fsmStateToString(m_state));
            // A newly held request replaces the one held before; only one is kept.
            m_held = requested;
            break;
        case Decision::Refuse:
            qDebug().noquote() << QStringLiteral("[%1] request %2 refused in state %3")
                                      .arg(logName(), fsmStateToString(requested), fsmStateToString(m_state));
            break;
        }
    }
    // Decided again on each pass that gets here, as changed inputs may turn Hold into Grant or
    // Refuse.
    if (m_held) {
        const FsmState held = *m_held;
        switch (decideRequest(m_state, held)) {
        case Decision::Grant:
            enterState(held, QStringLiteral("held request granted"));
            return;
        case Decision::Refuse:
            m_held.reset();
            break;
        case Decision::Hold:
            break;
        }
    }
    // A request granted above wins over an expired time-out, since enterState clears the flag.
    if (m_timeoutExpired) {
        qWarning().noquote() << QStringLiteral("[%1] state %2 timed out after %3 ms")
                                    .arg(logName(), fsmStateToString(m_state))
                                    .arg(m_timeoutTimer->interval());
        enterState(FsmState::Error, QStringLiteral("time-out"));
        return;
    }
    // Entering the current state again would restart its time-out, so an unchanged state is
    // dropped.
    if (const auto next = automaticTransition(); next && *next != m_state)
        enterState(*next, QStringLiteral("inputs"));
}

void BaseFsm::enterState(FsmState newState, const QString &reason)
{
    const FsmState oldState = m_state;
    m_state = newState;
    // The held request, the expiry flag and the timer belong to the state being left; carried
    // over, an old expiry would throw the new state into Error.
    m_held.reset();
    m_timeoutExpired = false;
    m_timeoutTimer->stop();
    if (const int timeout = stateTimeoutMs(newState); timeout > 0)
        m_timeoutTimer->start(timeout);
    qInfo().noquote() << QStringLiteral("[%1] %2 -> %3 (%4)")
                             .arg(logName(), fsmStateToString(oldState), fsmStateToString(newState), reason);
    onStateEntered(newState, oldState);
    // A later pass takes the next request or the transition the inputs call for.
    scheduleEvaluation();
    emit stateChanged(newState, oldState);
}

void BaseFsm::onStateTimeout()
{
    m_timeoutExpired = true;
    scheduleEvaluation();
}
