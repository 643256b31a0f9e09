// The documents as a newcomer uses them. The map (docs/README.md) names each of them. The program
// examples of README.md and docs/ (every `scripts/run qem-…` line) run one after another in one
// fresh home, so they share the default stores, each reaching Ready whatever ran before it; in the
// documents' order and then backwards; what they write in the clone is left out by git. The real binaries, started as scripts/run starts them
// (--simulate 1 when the line gives none); only the run-control port is any free one, and so is a
// text port, so that test runs never meet on a port.

#include "FreePort.h"
#include "IsolatedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <csignal>

namespace {

struct Example
{
    QString where; // "README.md:18"
    QString program;
    QStringList arguments;
};

QList<Example> documentExamples()
{
    QStringList files{QStringLiteral(QEM_SOURCE_DIR "/README.md")};
    const QDir docs(QStringLiteral(QEM_SOURCE_DIR "/docs"));
    for (const QString &name : docs.entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name))
        files << docs.filePath(name);
    static const QRegularExpression line(QStringLiteral("^    scripts/run (qem-[a-z0-9-]+)((?: [^#]*?)?)\\s*(?:#.*)?$"));
    QList<Example> examples;
    for (const QString &path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i) {
            const QRegularExpressionMatch match = line.match(lines.at(i));
            if (match.hasMatch())
                examples.append({QStringLiteral("%1:%2").arg(QFileInfo(path).fileName()).arg(i + 1), match.captured(1),
                                 match.captured(2).split(QLatin1Char(' '), Qt::SkipEmptyParts)});
        }
    }
    return examples;
}

// The arguments scripts/run gives the program, on any free run-control port.
QStringList startArguments(QStringList arguments)
{
    const int textPort = arguments.indexOf(QStringLiteral("--telnetRcPort"));
    if (textPort >= 0 && textPort + 1 < arguments.size())
        arguments[textPort + 1] = QString::number(freeTcpPort());
    const int port = arguments.indexOf(QStringLiteral("--rc-port"));
    if (port >= 0)
        arguments.erase(arguments.begin() + port, arguments.begin() + std::min(port + 2, int(arguments.size())));
    if (!arguments.contains(QStringLiteral("--simulate")))
        arguments = QStringList{QStringLiteral("--simulate"), QStringLiteral("1")} + arguments;
    return arguments << QStringLiteral("--rc-port") << QStringLiteral("0");
}

} // namespace

class tst_DocumentExamples : public QObject
{
    Q_OBJECT

private slots:
    void eachReachesReadyInOneHome_data();
    void eachReachesReadyInOneHome();
    void mapListsEveryDocument();
};

void tst_DocumentExamples::eachReachesReadyInOneHome_data()
{
    QTest::addColumn<bool>("backwards");
    QTest::newRow("in the documents' order") << false;
    QTest::newRow("backwards") << true;
}

void tst_DocumentExamples::eachReachesReadyInOneHome()
{
    QFETCH(bool, backwards);
    QList<Example> examples = documentExamples();
    // The README's six, and other board sets of the same programs in docs/.
    QVERIFY2(examples.size() >= 8, qPrintable(QString::number(examples.size())));
    if (backwards)
        std::reverse(examples.begin(), examples.end());

    QTemporaryDir home;
    QVERIFY(QDir(home.path()).mkpath(QStringLiteral("clone")));
    int started = 0;
    for (const Example &example : examples) {
        const QString binary = qEnvironmentVariable("QEM_BIN_DIR") + QLatin1Char('/') + example.program;
        if (!QFile::exists(binary))
            QSKIP(qPrintable(example.program + QStringLiteral(" is not built")));
        const QString logPath = home.filePath(QStringLiteral("start-%1.log").arg(++started));
        QProcess process;
        process.setProcessEnvironment(isolatedEnvironment(home));
        // Relative paths of an example (--db build/kivra-try/…, --dump-dir …) land where the clone would be.
        process.setWorkingDirectory(home.filePath(QStringLiteral("clone")));
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setStandardOutputFile(logPath);
        process.start(binary, startArguments(example.arguments));
        QVERIFY2(process.waitForStarted(10000), qPrintable(example.where));

        const QRegularExpression state(QStringLiteral("-> (Ready|Error)"));
        QString log;
        QRegularExpressionMatch reached;
        const auto settled = [&] {
            QFile file(logPath);
            log = file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
            reached = state.match(log);
            return reached.hasMatch() || process.state() == QProcess::NotRunning;
        };
        if (!QTest::qWaitFor(settled, 60000))
            settled(); // the line may have come with the end of the process
        const QString what = QStringLiteral("%1 (%2 %3):\n%4")
                                 .arg(example.where, example.program, example.arguments.join(QLatin1Char(' ')), log.right(6000));
        QVERIFY2(reached.hasMatch() && reached.captured(1) == QLatin1String("Ready"), qPrintable(what));
        ::kill(pid_t(process.processId()), SIGTERM);
        QVERIFY2(process.waitForFinished(30000), qPrintable(what));
        QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0, qPrintable(what));
    }
    // What the examples write stays in the build folder, which git leaves out.
    const QStringList written = QDir(home.filePath(QStringLiteral("clone")))
                                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    QVERIFY2(written.isEmpty() || written == QStringList{QStringLiteral("build")}, qPrintable(written.join(QLatin1Char(' '))));
}

void tst_DocumentExamples::mapListsEveryDocument()
{
    // docs/README.md, which --help points to, links each document of the folder.
    const QDir docs(QStringLiteral(QEM_SOURCE_DIR "/docs"));
    QFile map(docs.filePath(QStringLiteral("README.md")));
    QVERIFY(map.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString text = QString::fromUtf8(map.readAll());
    for (const QString &name : docs.entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name))
        if (name != QLatin1String("README.md"))
            QVERIFY2(text.contains(QStringLiteral("](%1)").arg(name)), qPrintable(name + QStringLiteral(" is not in docs/README.md")));
}

QTEST_GUILESS_MAIN(tst_DocumentExamples)
#include "tst_DocumentExamples.moc"
