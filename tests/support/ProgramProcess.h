#pragma once
// One of our programs as a process for end-to-end tests: its own home, runtime and configuration
// directories, a run-control port picked free (and picked again when another test took it first),
// and its log in a file.

#include <QProcess>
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
    // Starts the program with arguments plus --db, --dump-dir and --rc-port; true once its
    // run-control server listens (tries up to three ports).
    bool start(const QStringList &arguments);
    void stop();
    quint16 rcPort() const { return m_rcPort; }
    QString log() const;
    QProcess &process() { return m_process; }

private:
    bool waitListening(quint16 port);

    QString m_name;
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_rcPort = 0;
};
