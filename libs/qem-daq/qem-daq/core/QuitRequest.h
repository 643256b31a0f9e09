#pragma once
// The one way a program ends on purpose: the window's close and Quit action, SIGTERM, SIGINT and
// SIGHUP all ask here. A core that may hold a run takes the request, stops the run through the state
// machine and then finishes the quit; with nobody taking it the application quits at once.

#include <QObject>

#include <functional>

class QuitRequest : public QObject
{
    Q_OBJECT

public:
    // The process's instance (main thread).
    static QuitRequest *instance();

    // Asks for the end of the process. A second request while one is pending ends it at once.
    void request();
    // Ends the event loop now: closes the windows (they save their settings), then quits.
    void finish();

    bool isPending() const { return m_pending; }
    // From finish() on: windows close without asking.
    bool isFinishing() const { return m_finishing; }

    // From this call on, SIGTERM, SIGINT and SIGHUP (unless ignored from the start, as under nohup)
    // no longer end the process: each is kept in a pipe. Once per process.
    static void watchUnixSignals();
    // True once SIGTERM, SIGINT or SIGHUP has come since watchUnixSignals(); any thread may ask.
    static bool signalReceived();
    // For a wait outside the event loop: returns as soon as such a signal has come (true), or
    // after timeoutMs without one (false). The signal is still delivered as a request later.
    static bool waitForSignal(int timeoutMs);
    // Each signal kept, before or after, becomes request() in the event loop about to run: one that
    // came during start-up is taken as soon as the loop starts. Watches first if not yet watching.
    static void deliverUnixSignals();

    // What finish() does instead of closing and quitting (tests); also clears the state.
    void setFinishAction(std::function<void()> action);

signals:
    // A request, for a core to take; when nothing is connected the application quits at once.
    void requested();

private:
    explicit QuitRequest(QObject *parent = nullptr);

    std::function<void()> m_finishAction;
    bool m_pending = false;
    bool m_finishing = false;
};
