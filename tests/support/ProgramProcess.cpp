/*
 * Runs one program binary in a private directory, follows its output and judges how it ended. A
 * start ends the run before it, then watches the new log for the port line. Both the plain stop
 * and the checked end send their signals through endWith(). The directory lasts as long as the
 * object, so a restart finds the same store, while a start counter gives each run its own log
 * file.
 */
#include "ProgramProcess.h"

#include "IsolatedEnvironment.h"

#include <qem-daq/config/ConfigStore.h>
#include <qem-daq/config/RecordJson.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QtTest>

#include <csignal>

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

QString ProgramProcess::dumpDir() const
{
    return m_dir.filePath(QStringLiteral("dump"));
}

// Before the first start this names program-0.log, which no run writes, so log() is empty. After
// two starts it names program-2.log, and the first run's log is still there.
QString ProgramProcess::logPath() const
{
    return m_dir.filePath(QStringLiteral("program-%1.log").arg(m_starts));
}

QString ProgramProcess::log() const
{
    QFile file(logPath());
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}

bool ProgramProcess::start(const QStringList &arguments)
{
    stop();
    m_rcPort = 0;
    // Must come before logPath() is used below, or the new run would write to the previous run's
    // log.
    ++m_starts;
    m_process.setProcessEnvironment(isolatedEnvironment(m_dir));
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.setStandardOutputFile(logPath());
    QStringList all = QStringList(arguments) << QStringLiteral("--db") << dbPath() << QStringLiteral("--dump-dir")
                                             << dumpDir() << QStringLiteral("--rc-port") << QStringLiteral("0");
    if (m_verbose)
        all << QStringLiteral("--verbose");
    m_process.start(programPath(), all);
    if (!m_process.waitForStarted(5000))
        return false;
    static const QRegularExpression listening(QStringLiteral("Remote control: (?:listening on \\S+ port (\\d+)|.*not listening)"));
    const QRegularExpressionMatch match = waitForLog(listening);
    m_rcPort = match.hasMatch() ? quint16(match.captured(1).toUInt()) : 0;
    return m_rcPort != 0;
}

// Each poll matches the whole log of the current run, so a line printed before the call counts
// too, and the first occurrence wins.
QRegularExpressionMatch ProgramProcess::waitForLog(const QRegularExpression &pattern, int timeoutMs)
{
    QRegularExpressionMatch match;
    const auto seen = [&] {
        match = pattern.match(log());
        return match.hasMatch() || m_process.state() == QProcess::NotRunning;
    };
    if (!QTest::qWaitFor(seen, timeoutMs) || !match.hasMatch())
        match = pattern.match(log()); // the line may have come with the end of the process
    return match;
}

// A process that has already ended counts as success and gets no signal. The result says nothing
// about how it ended; endCleanly() checks that.
bool ProgramProcess::endWith(int signal, int timeoutMs)
{
    if (m_process.state() == QProcess::NotRunning)
        return true;
    ::kill(pid_t(m_process.processId()), signal);
    return m_process.waitForFinished(timeoutMs);
}

QString ProgramProcess::endCleanly(const QStringList &settingsKeys)
{
    if (!endWith(SIGTERM))
        return QStringLiteral("%1 did not end on SIGTERM").arg(m_name);
    // A program that does not handle SIGTERM is killed by it and reports a crash exit, so passing
    // here means it caught the signal and left normally.
    if (m_process.exitStatus() != QProcess::NormalExit || m_process.exitCode() != 0)
        return QStringLiteral("%1 ended with exit code %2").arg(m_name).arg(m_process.exitCode());
    const QString output = log();
    if (output.contains(QStringLiteral(" critical ")))
        return QStringLiteral("critical line in the output:\n%1").arg(output.right(4000));
    // The program's own settings file in its isolated home (organisation "qem-daq").
    const QSettings settings(m_dir.filePath(QStringLiteral("home/.config/qem-daq/%1.conf").arg(m_name)), QSettings::IniFormat);
    for (const QString &key : settingsKeys)
        if (!settings.contains(key))
            return QStringLiteral("%1 not in the settings file %2").arg(key, settings.fileName());
    return QString();
}

void ProgramProcess::stop()
{
    if (!endWith(SIGTERM, 20000))
        endWith(SIGKILL, 5000);
}

QList<BaseDeviceAppConfig> ProgramProcess::storedVersions(DaqModule kind) const
{
    QList<BaseDeviceAppConfig> documents;
    ConfigStore store;
    // The store returns an error text here; an empty one means it opened.
    if (!store.openReadOnly(dbPath()).isEmpty())
        return documents;
    for (const ConfigStore::Summary &entry : store.summary()) {
        if (entry.calibration || entry.kind != qint32(kind) || !entry.selected)
            continue;
        const ConfigStore::Location at{DaqModule(entry.kind), entry.site, entry.instance};
        // A version that does not parse as a configuration is left out, so the list can be shorter
        // than the stored history.
        for (const ConfigStore::Stored &version : store.configVersions(at, entry.name))
            if (const auto config = appConfigFromJson(QJsonDocument::fromJson(version.text).object()))
                documents.append(*config);
    }
    return documents;
}
