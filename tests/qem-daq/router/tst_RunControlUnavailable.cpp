// A program whose run-control port cannot be opened ends with exit code 2, naming the address and
// port and how to choose another, before any board, store file or folder is created and without a
// state change after it said it exits: the real binaries, with the port held by this test.

#include "IsolatedEnvironment.h"

#include <QDir>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

class tst_RunControlUnavailable : public QObject
{
    Q_OBJECT

private slots:
    void portInUseEndsTheProgram_data();
    void portInUseEndsTheProgram();
};

void tst_RunControlUnavailable::portInUseEndsTheProgram_data()
{
    QTest::addColumn<QString>("program");
    for (const char *program : {"qem-ovik2", "qem-hov16ve", "qem-kivra", "qem-yit-kib", "qem-wox-kib", "qem-wox-gix"})
        QTest::newRow(program) << QString::fromLatin1(program);
}

void tst_RunControlUnavailable::portInUseEndsTheProgram()
{
    QFETCH(QString, program);
    const QString binary = qEnvironmentVariable("QEM_BIN_DIR") + QLatin1Char('/') + program;
    if (!QFile::exists(binary))
        QSKIP(qPrintable(program + QStringLiteral(" is not built")));

    QTcpServer holder;
    QVERIFY(holder.listen(QHostAddress::LocalHost, 0));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    QProcess process;
    process.setProcessEnvironment(isolatedEnvironment(dir));
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(binary, {"--no-gui", "--simulate", "1", "--rc-port", QString::number(holder.serverPort()), "--db",
                           dir.filePath("stores/store.sqlite"), "--dump-dir", dir.filePath("dump")});
    QVERIFY(process.waitForStarted(10000));
    QVERIFY(process.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(process.readAll());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(process.exitCode() == 2, qPrintable(output));
    QVERIFY2(output.contains(QStringLiteral("Remote control: cannot listen on 127.0.0.1 port %1").arg(holder.serverPort())),
             qPrintable(output));
    QVERIFY2(output.contains(QLatin1String("; choose another port with --rc-port N (0: any free port)")), qPrintable(output));
    const int exiting = output.indexOf(QLatin1String("exiting with code 2"));
    QVERIFY2(exiting >= 0, qPrintable(output));
    QVERIFY2(!output.mid(exiting).contains(QLatin1String(" -> ")), qPrintable(output));
    // No board was created, connected or configured.
    QVERIFY2(!output.contains(QLatin1String("Connected at")), qPrintable(output));
    // Nor a store, nor the folders the options name: nothing for a start that never was.
    QVERIFY2(!QFileInfo::exists(dir.filePath("stores")), qPrintable(output));
    QVERIFY2(!QFileInfo::exists(dir.filePath("dump")), qPrintable(output));
}

QTEST_GUILESS_MAIN(tst_RunControlUnavailable)
#include "tst_RunControlUnavailable.moc"
