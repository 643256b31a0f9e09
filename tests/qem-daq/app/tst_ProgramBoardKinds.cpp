// The boards each program takes on its command line: --simulate with a kind of another family ends
// the start as a bad value does, naming the kinds the program operates, before any store, lock or
// board exists; the help gives an example of the program's own kinds. The real binaries.

#include "IsolatedEnvironment.h"

#include <QDirIterator>
#include <QProcess>
#include <QtTest>

class tst_ProgramBoardKinds : public QObject
{
    Q_OBJECT

private slots:
    void otherFamilyEndsTheStart_data();
    void otherFamilyEndsTheStart();
};

void tst_ProgramBoardKinds::otherFamilyEndsTheStart_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("boards");
    QTest::addColumn<QString>("refused"); // the board named in the error
    QTest::addColumn<QString>("kinds");
    QTest::addColumn<QString>("example");
    const QString ovik = QStringLiteral("D0, D3, D6, E2");
    QTest::newRow("qem-ovik2, a digitizer of qem-kivra") << "qem-ovik2" << "89:1A" << "89 (89:1A)" << ovik << "D0:1A,D3:2B";
    // One foreign board among the program's own is not dropped: the start ends.
    QTest::newRow("qem-ovik2, the last of a list") << "qem-ovik2" << "D0:1A,ff:2" << "FF (FF:2)" << ovik << "D0:1A,D3:2B";
    QTest::newRow("qem-hov16ve") << "qem-hov16ve" << "D0:1A" << "D0 (D0:1A)" << "D8" << "D8:1A";
    QTest::newRow("qem-kivra") << "qem-kivra" << "D8:1" << "D8 (D8:1)"
                               << "89, B6, B8, B9, BA, BF, C5, CA, D4, D9, DE, DF" << "89:1A,B6:2B";
    QTest::newRow("qem-yit-kib") << "qem-yit-kib" << "E6:1" << "E6 (E6:1)" << "E3" << "E3:1A";
    QTest::newRow("qem-wox-kib") << "qem-wox-kib" << "E3:1" << "E3 (E3:1)" << "E6" << "E6:1A";
    QTest::newRow("qem-wox-gix") << "qem-wox-gix" << "E4:1,E6:2" << "E6 (E6:2)" << "E4, E5" << "E4:1A,E5:2B";
}

void tst_ProgramBoardKinds::otherFamilyEndsTheStart()
{
    QFETCH(QString, program);
    QFETCH(QString, boards);
    QFETCH(QString, refused);
    QFETCH(QString, kinds);
    QFETCH(QString, example);
    const QString binary = qEnvironmentVariable("QEM_BIN_DIR") + QLatin1Char('/') + program;
    QTemporaryDir dir;
    // The end, or -1 with what the program said as soon as it shows that its start went on.
    const auto run = [&](const QStringList &arguments) {
        QProcess process;
        process.setProcessEnvironment(isolatedEnvironment(dir));
        process.start(binary, arguments);
        QByteArray err;
        const auto startGoesOn = [&] {
            err += process.readAllStandardError();
            return err.contains("Remote control: listening on");
        };
        const bool settled = QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning || startGoesOn(); }, 30000);
        const bool ended = settled && process.state() == QProcess::NotRunning;
        if (!ended) {
            process.kill();
            process.waitForFinished(10000);
        }
        err += process.readAllStandardError();
        return std::make_tuple(ended ? process.exitCode() : -1, QString::fromLocal8Bit(process.readAllStandardOutput()),
                               QString::fromLocal8Bit(err));
    };

    const auto [exitCode, out, err] = run({"--no-gui", "--simulate", boards, "--rc-port", "0"});
    QVERIFY2(exitCode == 2, qPrintable(err));
    const QString expected = QStringLiteral("%1: --simulate: this program does not operate board kind %2; its kinds are %3, "
                                            "for example --simulate %4\n")
                                 .arg(program, refused, kinds, example);
    QVERIFY2(err.startsWith(expected), qPrintable(err));
    // Nothing was made: no store file (nor its folder), no lock file.
    QDirIterator made(dir.path(), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    QVERIFY2(!made.hasNext(), qPrintable(made.next()));

    // The help names the same kinds and example (Qt wraps the option's text).
    const auto [helpCode, help, helpErr] = run({"--help"});
    QCOMPARE(helpCode, 0);
    QVERIFY2(help.simplified().contains(QStringLiteral("KIND:SERIAL,... in hex (kinds %1; for example %2).").arg(kinds, example)),
             qPrintable(help));
}

QTEST_GUILESS_MAIN(tst_ProgramBoardKinds)
#include "tst_ProgramBoardKinds.moc"
