// qem-ovik2 as a whole process dumping its board's stream onto a full file system: a small tmpfs
// mounted by the test over the program's dump directory (root only; skipped otherwise). The peer
// hears a run warning naming the file and the bytes lost, the log has the critical line, and the
// program ends cleanly.

#include "ProgramProcess.h"
#include "RcTestClient.h"

#include <QDir>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <sys/mount.h>

namespace {

// A tmpfs of `size` over `path` for the life of the object.
class SmallFileSystem
{
public:
    SmallFileSystem(const QString &path, const char *size) : m_path(QFile::encodeName(path))
    {
        QDir().mkpath(path);
        m_mounted = ::mount("tmpfs", m_path.constData(), "tmpfs", 0, size) == 0;
        if (!m_mounted)
            m_error = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~SmallFileSystem()
    {
        if (m_mounted)
            ::umount2(m_path.constData(), MNT_DETACH); // also while the program still has a file there
    }
    bool isMounted() const { return m_mounted; }
    QString error() const { return m_error; }

private:
    QByteArray m_path;
    QString m_error;
    bool m_mounted = false;
};

} // namespace

class TestOvikDumpFullDisk : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fullDumpDiskIsARunWarning();
};

void TestOvikDumpFullDisk::initTestCase()
{
    QVERIFY(QFile::exists(qEnvironmentVariable("QEM_BIN_DIR") + QStringLiteral("/qem-ovik2")));
}

void TestOvikDumpFullDisk::fullDumpDiskIsARunWarning()
{
    ProgramProcess program(QStringLiteral("qem-ovik2"));
    SmallFileSystem disk(program.dumpDir(), "size=16k");
    if (!disk.isMounted())
        QSKIP(qPrintable(QStringLiteral("a small tmpfs cannot be mounted here (%1): this test needs root").arg(disk.error())));
    RcTestClient rc;
    QVERIFY2(program.start({QStringLiteral("--no-gui"), QStringLiteral("--simulate"), QStringLiteral("1")}),
             qPrintable(program.log()));
    QVERIFY(rc.connectTo(program.rcPort()));
    QVERIFY(rc.pollStatusState(QStringLiteral("Ready")));
    rc.sendStart(QStringLiteral("run-full"), 11);
    QVERIFY(rc.waitForState(QStringLiteral("Running")));

    static const QRegularExpression lost(QStringLiteral("Dump file (\\S+) of board .* (\\d+) bytes in (\\d+) blocks lost"));
    const QJsonObject warning = rc.waitFor(
        [](const QJsonObject &o) {
            return o.value(QStringLiteral("event")).toString() == QLatin1String("warning")
                   && lost.match(o.value(QStringLiteral("text")).toString()).hasMatch();
        },
        20000);
    QVERIFY2(!warning.isEmpty(), qPrintable(program.log()));
    QCOMPARE(warning.value(QStringLiteral("run")).toObject().value(QStringLiteral("runIndex")).toString(),
             QStringLiteral("run-full"));
    const QRegularExpressionMatch match = lost.match(warning.value(QStringLiteral("text")).toString());
    QVERIFY(match.captured(1).startsWith(program.dumpDir()));
    QVERIFY(match.captured(2).toLongLong() > 0);
    QVERIFY2(program.log().contains(QRegularExpression(QStringLiteral(" critical .*Dump file %1")
                                                           .arg(QRegularExpression::escape(match.captured(1))))),
             qPrintable(program.log()));

    rc.sendStop(QStringLiteral("run-full"), 11);
    QVERIFY(rc.waitForState(QStringLiteral("Ready")));
    QVERIFY(program.endWith(SIGTERM, 30000));
    QCOMPARE(program.process().exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestOvikDumpFullDisk)
#include "tst_OvikDumpFullDisk.moc"
