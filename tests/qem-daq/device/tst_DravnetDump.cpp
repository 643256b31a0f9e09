// A board's dump where its file cannot be made: a folder that cannot be created (a file stands where
// it should be) or one that cannot be written (read-only even for root, skipped where the system
// cannot make it so). Every block of the run is counted as lost, reported at once, again while the
// loss goes on (every 5 s) and in total at the run's end or the next run's start. A file name
// already taken gets a number.

#include "DumpFileReader.h"
#include "ReadOnlyPath.h"

#include <qem-daq/device/DravnetDump.h>
#include <qem-daq/options/FrameworkOptions.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const DeviceIndex board(0xE6, 0x5A);

QByteArray block(int size)
{
    return QByteArray(size, 'b');
}

QString lastText(const QSignalSpy &spy)
{
    return spy.isEmpty() ? QString() : spy.last().at(1).toString();
}

} // namespace

class tst_DravnetDump : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qRegisterMetaType<DeviceIndex>();
        QVERIFY(m_dir.isValid());
    }
    void cleanup() { FrameworkOptions::instance().dumpDir.clear(); }

    void lostRunIsCountedAndReported_data();
    void lostRunIsCountedAndReported();
    void lossIsReportedAgainAtTheNextRunsStart();
    void lossThatGoesOnIsReportedEveryFewSeconds();
    void takenNameGetsANumber();

private:
    // A dump folder that cannot be created: a file stands where it should be.
    QString uncreatableFolder()
    {
        const QString file = m_dir.filePath(QStringLiteral("a-file"));
        QFile f(file);
        if (!f.exists() && f.open(QIODevice::WriteOnly))
            f.close();
        return file + QStringLiteral("/dumps");
    }

    QTemporaryDir m_dir;
};

void tst_DravnetDump::lostRunIsCountedAndReported_data()
{
    QTest::addColumn<bool>("readOnlyFolder");
    QTest::newRow("folder cannot be created") << false;
    QTest::newRow("file cannot be made") << true;
}

void tst_DravnetDump::lostRunIsCountedAndReported()
{
    QFETCH(bool, readOnlyFolder);
    std::unique_ptr<ReadOnlyPath> readOnly;
    QString folder = uncreatableFolder();
    QString why = QStringLiteral("the dump directory cannot be created");
    if (readOnlyFolder) {
        folder = m_dir.filePath(QStringLiteral("read-only"));
        QVERIFY(QDir().mkpath(folder));
        readOnly = std::make_unique<ReadOnlyPath>(folder);
        if (!readOnly->isReadOnly())
            QSKIP("this system cannot make a folder read-only");
        why = QDir(folder).filePath(QStringLiteral("e6_5a_7_"));
    }
    FrameworkOptions::instance().dumpDir = folder;
    DravnetDump dump(board);
    QSignalSpy failed(&dump, &DravnetDump::writeFailed);
    dump.reset(7);

    dump.addStreamBlock(block(100));
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.first().at(0).value<DeviceIndex>(), board);
    QVERIFY2(lastText(failed).contains(why), qPrintable(lastText(failed)));
    QVERIFY2(lastText(failed).contains(QStringLiteral("100 bytes in 1 blocks lost so far")), qPrintable(lastText(failed)));
    QVERIFY(dump.currentFilePath().isEmpty());

    // Stream and JSON blocks of the board count alike, another board's JSON not at all.
    for (int n = 0; n < 3; ++n)
        dump.addStreamBlock(block(100));
    dump.sendJsonBlock(board, block(30));
    dump.sendJsonBlock(DeviceIndex(0xE6, 0x5B), block(1000));
    QCOMPARE(dump.lostBytes(), qint64(430));
    QCOMPARE(failed.count(), 1); // within a few seconds, nothing more

    dump.reset(8);
    QCOMPARE(failed.count(), 2);
    QVERIFY2(lastText(failed).contains(QStringLiteral("430 bytes in 5 blocks of the run lost")), qPrintable(lastText(failed)));
    QCOMPARE(dump.lostBytes(), qint64(0));
    QVERIFY(!QFileInfo::exists(folder) || QDir(folder).isEmpty());
}

void tst_DravnetDump::lossIsReportedAgainAtTheNextRunsStart()
{
    FrameworkOptions::instance().dumpDir = uncreatableFolder();
    DravnetDump dump(board);
    QSignalSpy failed(&dump, &DravnetDump::writeFailed);
    dump.startRun();
    dump.addStreamBlock(block(10));
    dump.addStreamBlock(block(20));
    QCOMPARE(failed.count(), 1);

    dump.startRun();
    QCOMPARE(failed.count(), 2);
    QVERIFY2(lastText(failed).contains(QStringLiteral("30 bytes in 2 blocks of the run lost")), qPrintable(lastText(failed)));
    QCOMPARE(dump.lostBytes(), qint64(0));
    // The new run tries afresh, fails afresh and says so at once.
    dump.addStreamBlock(block(40));
    QCOMPARE(failed.count(), 3);
    QVERIFY2(lastText(failed).contains(QStringLiteral("40 bytes in 1 blocks lost so far")), qPrintable(lastText(failed)));
    // Nothing more to say at a start when all that was lost is reported.
    dump.startRun();
    QCOMPARE(failed.count(), 3);
}

void tst_DravnetDump::lossThatGoesOnIsReportedEveryFewSeconds()
{
    FrameworkOptions::instance().dumpDir = uncreatableFolder();
    DravnetDump dump(board);
    QSignalSpy failed(&dump, &DravnetDump::writeFailed);
    dump.reset(1);
    dump.addStreamBlock(block(10));
    QCOMPARE(failed.count(), 1);
    QElapsedTimer sinceFirst;
    sinceFirst.start();
    int blocks = 1;
    // A block at each turn of the event loop, until the loss is reported again.
    QVERIFY(QTest::qWaitFor([&] {
        dump.addStreamBlock(block(10));
        ++blocks;
        return failed.count() > 1;
    }, 30000));
    QVERIFY2(sinceFirst.elapsed() >= 5000, qPrintable(QString::number(sinceFirst.elapsed())));
    QCOMPARE(failed.count(), 2);
    QVERIFY2(lastText(failed).contains(QStringLiteral("%1 bytes in %2 blocks lost so far").arg(blocks * 10).arg(blocks)),
             qPrintable(lastText(failed)));
}

void tst_DravnetDump::takenNameGetsANumber()
{
    const QString folder = m_dir.filePath(QStringLiteral("taken"));
    QVERIFY(QDir().mkpath(folder));
    FrameworkOptions::instance().dumpDir = folder;
    DravnetDump dump(board);
    dump.reset(3);
    // Every name the next seconds may give is taken, and its first numbered form too.
    constexpr qint64 windowMs = 3000;
    for (int attempt = 0; attempt < 10 && dump.currentFilePath().isEmpty(); ++attempt) {
        for (const QString &name : QDir(folder).entryList(QDir::Files))
            QFile::remove(QDir(folder).filePath(name));
        const qint64 from = QDateTime::currentMSecsSinceEpoch();
        for (qint64 ms = from; ms < from + windowMs; ++ms) {
            const QString name = DravnetDump::makeFileName(board, 3, ms);
            for (const QString &taken : {name, QString(name).replace(QStringLiteral(".qdd"), QStringLiteral("-1.qdd"))}) {
                QFile file(QDir(folder).filePath(taken));
                QVERIFY(file.open(QIODevice::WriteOnly));
            }
        }
        if (QDateTime::currentMSecsSinceEpoch() < from + windowMs - 500)
            dump.addStreamBlock(block(10)); // else too late for this window: another one
    }
    const QString path = dump.currentFilePath();
    QVERIFY2(path.endsWith(QStringLiteral("-2.qdd")), qPrintable(path));
    dump.reset(4);
    const DumpFile file = readDump(path);
    QVERIFY(file.valid);
    QCOMPARE(file.seqNum, 3);
    QCOMPARE(file.records.size(), 1);
    QCOMPARE(file.records.first().payload, block(10));
    // The files that were there are left as they were.
    for (const QFileInfo &info : QDir(folder).entryInfoList(QDir::Files))
        if (info.absoluteFilePath() != QFileInfo(path).absoluteFilePath())
            QCOMPARE(info.size(), qint64(0));
}

QTEST_GUILESS_MAIN(tst_DravnetDump)
#include "tst_DravnetDump.moc"
