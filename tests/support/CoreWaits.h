#pragma once
// Waits on a program's core object in tests, on the event loop: until its state machine is in a
// state, until it has started (the store delivered, `boards` board objects made and connected,
// the state machine in Ready), and until the machine has taken every request made before.

#include "MessageCapture.h"

#include <qem-daq/fsm/BaseFsm.h>
#include <qem-daq/fsm/FsmState.h>

#include <QTest>

inline bool waitForFsmState(const BaseFsm &fsm, FsmState state, int timeoutMs)
{
    return QTest::qWaitFor([&] { return fsm.getState() == state; }, timeoutMs);
}

template <class Core>
bool waitForCoreState(const Core &core, FsmState state, int timeoutMs)
{
    return waitForFsmState(*core.fsm, state, timeoutMs);
}

// The line the machine logs when it refuses `request` in `state`.
inline QString fsmRefusalText(const BaseFsm &fsm, FsmState request, FsmState state)
{
    const QString name = fsm.objectName().isEmpty() ? QString::fromLatin1(fsm.metaObject()->className())
                                                    : fsm.objectName();
    return QStringLiteral("[%1] request %2 refused in state %3")
        .arg(name, fsmStateToString(request), fsmStateToString(state));
}

// Requests NotReady, which the machine grants from no state, and waits for its refusal: the
// machine takes its requests in order, so by then it has taken (granted or refused) every request
// made before, and what it did is there to be looked at. True when the refusal came.
inline bool waitFsmTookRequests(BaseFsm &fsm, int timeoutMs = 15000)
{
    MessageCapture log;
    fsm.setRequestState(FsmState::NotReady);
    return QTest::qWaitFor(
        [&] { return !log.messages().filter(QStringLiteral("request NotReady refused in state")).isEmpty(); },
        timeoutMs);
}

template <class Core>
bool waitCoreStarted(const Core &core, int boards, int timeoutMs = 20000)
{
    return QTest::qWaitFor(
        [&] {
            if (!core.configDb->isDelivered() || core.devices.size() != boards
                || core.fsm->getState() != FsmState::Ready)
                return false;
            for (const auto &companion : core.devices)
                if (!companion || !companion->getDevice() || !companion->getDevice()->isConnected())
                    return false;
            return true;
        },
        timeoutMs);
}
