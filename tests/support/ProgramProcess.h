#pragma once
// One of our programs as a process for end-to-end tests: its own home, runtime and configuration
// directories, a store and a dump directory; its run-control server on any free port (--rc-port 0),
// read back from the log, so many test runs on one machine never meet on a port; its output in a
// log file per start.

#include <lib-common/BaseDeviceAppConfig.h>
#include <lib-common/DaqModule.h>

#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

class ProgramProcess
{
public:
    // programName: the file in QEM_BIN_DIR ("qem-kivra").
    explicit ProgramProcess(const QString &programName);
    ~ProgramProcess();

    QString programPath() const;
    const QTemporaryDir &dir() const { return m_dir; }
    QString dbPath() const;
    QString dumpDir() const;
    // Starts the program with arguments plus --db, --dump-dir, --rc-port 0 and (unless
    // setVerbose(false)) --verbose, so tests see the debug lines as well; true once its run-control
    // server listens. A second start (a restart) keeps the store and the directories.
    bool start(const QStringList &arguments);
    void setVerbose(bool verbose) { m_verbose = verbose; }
    // Ends a process still running: SIGTERM, then SIGKILL.
    void stop();
    // Sends the signal and waits for the end; false when the process did not end in time.
    bool endWith(int signal, int timeoutMs = 20000);
    // Ends the program as the desktop does (SIGTERM); empty when it ended cleanly: exit code 0, no
    // critical line in its output, and each of settingsKeys in its settings file (a window closed,
    // not killed, writes them). Otherwise what went wrong.
    QString endCleanly(const QStringList &settingsKeys = {});
    quint16 rcPort() const { return m_rcPort; }
    // The output of the latest start.
    QString log() const;
    // Waits for output matching pattern; the match is invalid when the process ended or the time
    // ran out first.
    QRegularExpressionMatch waitForLog(const QRegularExpression &pattern, int timeoutMs = 20000);
    QProcess &process() { return m_process; }
    // The stored versions of the selected configuration of `kind`, oldest first; empty when the
    // store cannot be read.
    QList<BaseDeviceAppConfig> storedVersions(DaqModule kind) const;

private:
    QString logPath() const;

    QString m_name;
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_rcPort = 0;
    int m_starts = 0;
    bool m_verbose = true;
};
