// A board's dump on a full file system: a small tmpfs mounted by the test (root only; skipped
// otherwise) takes the first blocks of a run and refuses the rest. The failure is reported with the
// file and the bytes lost, the file keeps only whole records, and the next run reports afresh.

#include "DumpFileReader.h"

#include <qem-daq/options/FrameworkOptions.h>
#include <qem-daq/device/DravnetDump.h>

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>

#include <sys/mount.h>

namespace {

constexpr int blockSize = 1000;
constexpr int blockCount = 40; // 40 KB into a 16 KB file system

QByteArray block(int n)
{
    return QByteArray(blockSize, char('a' + n % 26));
}

} // namespace

class tst_DravnetDumpFullDisk : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void fullDiskIsReportedWithTheBytesLost();

private:
    QTemporaryDir m_dir;
    QString m_mount;
    bool m_mounted = false;
};

void tst_DravnetDumpFullDisk::initTestCase()
{
    qRegisterMetaType<DeviceIndex>();
    QVERIFY(m_dir.isValid());
    m_mount = m_dir.filePath(QStringLiteral("small"));
    QVERIFY(QDir().mkpath(m_mount));
    if (::mount("tmpfs", QFile::encodeName(m_mount).constData(), "tmpfs", 0, "size=16k") != 0)
        QSKIP(qPrintable(QStringLiteral("a small tmpfs cannot be mounted here (%1): this test needs root")
                             .arg(QString::fromLocal8Bit(std::strerror(errno)))));
    m_mounted = true;
}

void tst_DravnetDumpFullDisk::cleanupTestCase()
{
    FrameworkOptions::instance().dumpDir.clear();
    if (m_mounted)
        QVERIFY(::umount(QFile::encodeName(m_mount).constData()) == 0);
}

void tst_DravnetDumpFullDisk::fullDiskIsReportedWithTheBytesLost()
{
    FrameworkOptions::instance().dumpDir = m_mount;
    const DeviceIndex index(0xE6, 0x5A);
    DravnetDump dump(index);
    QSignalSpy failed(&dump, &DravnetDump::writeFailed);
    dump.reset(7);
    QString path;
    for (int n = 0; n < blockCount; ++n) {
        dump.addStreamBlock(block(n));
        if (path.isEmpty())
            path = dump.currentFilePath();
    }
    QVERIFY(!path.isEmpty());

    // Reported at once, naming the file and the bytes lost; nothing more while the loss goes on
    // (within a few seconds), then the total at the run's end.
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.first().at(0).value<DeviceIndex>(), index);
    const QString first = failed.first().at(1).toString();
    QVERIFY2(first.contains(path), qPrintable(first));
    QVERIFY2(first.contains(QStringLiteral("%1 bytes in 1 blocks lost").arg(blockSize)), qPrintable(first));

    // The file holds whole records only: the ones that fit, in order; every other block is counted.
    const DumpFile file = readDump(path);
    QVERIFY(file.valid);
    const int kept = file.records.size();
    QVERIFY(kept > 0 && kept < blockCount);
    for (int n = 0; n < kept; ++n)
        QCOMPARE(file.records[n].payload, block(n));
    QCOMPARE(dump.lostBytes(), qint64(blockCount - kept) * blockSize);

    dump.reset(8);
    QCOMPARE(failed.count(), 2);
    const QString total = failed.last().at(1).toString();
    QVERIFY2(total.contains(QStringLiteral("%1 bytes in %2 blocks of the run lost")
                                .arg((blockCount - kept) * blockSize)
                                .arg(blockCount - kept)),
             qPrintable(total));
    QCOMPARE(dump.lostBytes(), qint64(0));

    // The next run on the same full disk fails again and says so again.
    dump.addStreamBlock(block(0));
    QCOMPARE(failed.count(), 3);
    QCOMPARE(dump.lostBytes(), qint64(blockSize));
}

QTEST_GUILESS_MAIN(tst_DravnetDumpFullDisk)
#include "tst_DravnetDumpFullDisk.moc"
