#include "QuitRequest.h"

#include <QApplication>
#include <QDebug>
#include <QMetaMethod>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};
// Read by waits outside the event loop, on any thread.
std::atomic<bool> signalCame{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set inside a signal handler");

extern "C" void onQuitSignal(int)
{
    const int savedErrno = errno;
    signalCame.store(true, std::memory_order_relaxed);
    const char byte = 1;
    // Nothing else is safe in a signal handler; the event loop reads the byte.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

QuitRequest::QuitRequest(QObject *parent) : QObject(parent) {}

QuitRequest *QuitRequest::instance()
{
    static QuitRequest request;
    return &request;
}

void QuitRequest::request()
{
    if (m_finishing)
        return;
    if (m_pending) {
        qWarning().noquote() << QStringLiteral("Quit requested again: quitting without waiting for the run to stop");
        finish();
        return;
    }
    m_pending = true;
    if (isSignalConnected(QMetaMethod::fromSignal(&QuitRequest::requested)))
        emit requested();
    else
        finish();
}

void QuitRequest::finish()
{
    if (m_finishing)
        return;
    m_finishing = true;
    m_pending = false;
    if (m_finishAction) {
        m_finishAction();
        return;
    }
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        QApplication::closeAllWindows();
    QCoreApplication::quit();
}

void QuitRequest::setFinishAction(std::function<void()> action)
{
    m_finishAction = std::move(action);
    m_pending = false;
    m_finishing = false;
}

void QuitRequest::watchUnixSignals()
{
    if (signalPipe[0] >= 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0) {
        qWarning().noquote() << QStringLiteral("SIGTERM, SIGINT and SIGHUP are not watched: %1")
                                    .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    // A closed terminal ends a run as Ctrl+C does; a program started to outlive its terminal
    // (nohup) keeps ignoring the hang-up.
    struct sigaction hangUp = {};
    if (::sigaction(SIGHUP, nullptr, &hangUp) != 0 || hangUp.sa_handler != SIG_IGN)
        ::sigaction(SIGHUP, &action, nullptr);
}

bool QuitRequest::signalReceived()
{
    return signalCame.load(std::memory_order_relaxed);
}

bool QuitRequest::waitForSignal(int timeoutMs)
{
    if (signalReceived())
        return true;
    // The bytes are left in the pipe: the event loop still takes each signal as a request.
    pollfd readable = {signalPipe[0], POLLIN, 0};
    if (signalPipe[0] < 0)
        ::poll(nullptr, 0, timeoutMs);
    else
        ::poll(&readable, 1, timeoutMs);
    return signalReceived();
}

void QuitRequest::deliverUnixSignals()
{
    static bool delivering = false;
    watchUnixSignals();
    if (delivering || signalPipe[0] < 0 || !QCoreApplication::instance())
        return;
    delivering = true;
    // Made only now: an event loop run before (a splash's processEvents()) could not quit, and the
    // request would be lost. What came meanwhile waits in the pipe and is read at once.
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, instance(), [] {
        char bytes[16];
        ssize_t count = 0;
        while ((count = ::read(signalPipe[0], bytes, sizeof bytes)) > 0) {
            for (ssize_t i = 0; i < count; ++i) {
                qInfo().noquote() << QStringLiteral("Termination signal received");
                instance()->request();
            }
        }
    });
}
