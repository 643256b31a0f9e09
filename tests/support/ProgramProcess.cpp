#include "ProgramProcess.h"

#include "FreePort.h"
#include "IsolatedEnvironment.h"

#include <QElapsedTimer>
#include <QFile>
#include <QtTest>

ProgramProcess::ProgramProcess(const QString &programName) : m_name(programName) {}

ProgramProcess::~ProgramProcess()
{
    stop();
}

QString ProgramProcess::programPath() const
{
    return qEnvironmentVariable("QEM_BIN_DIR") + QLatin1Char('/') + m_name;
}

QString ProgramProcess::dbPath() const
{
    return m_dir.filePath(QStringLiteral("db.sqlite"));
}

QString ProgramProcess::log() const
{
    QFile file(m_dir.filePath(QStringLiteral("program.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}

bool ProgramProcess::start(const QStringList &arguments)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        const quint16 port = freeTcpPort();
        m_process.setProcessEnvironment(isolatedEnvironment(m_dir));
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.setStandardOutputFile(m_dir.filePath(QStringLiteral("program.log")));
        m_process.start(programPath(), QStringList(arguments)
                                           << QStringLiteral("--db") << dbPath() << QStringLiteral("--dump-dir")
                                           << m_dir.filePath(QStringLiteral("dump")) << QStringLiteral("--rc-port")
                                           << QString::number(port));
        if (!m_process.waitForStarted(5000))
            return false;
        if (waitListening(port)) {
            m_rcPort = port;
            return true;
        }
        stop();
    }
    return false;
}

bool ProgramProcess::waitListening(quint16 port)
{
    const QString listening = QStringLiteral("listening on 127.0.0.1 port %1").arg(port);
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 20000 && m_process.state() == QProcess::Running) {
        const QString text = log();
        if (text.contains(listening))
            return true;
        if (text.contains(QStringLiteral("cannot listen")) || text.contains(QStringLiteral("not listening")))
            return false;
        QTest::qWait(50);
    }
    return false;
}

void ProgramProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}
