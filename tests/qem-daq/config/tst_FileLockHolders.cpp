// Which processes the kernel's lock table names for a file: holders of that device and inode only,
// each once, never those only waiting (a real holder is named end to end in tst_QuitDuringStartUp).

#include <qem-daq/config/FileLockHolders.h>

#include <QtTest>

Q_DECLARE_METATYPE(QList<qint64>)

namespace {

// Device fe:00 (254, 0), inode 10953473, as /proc/locks writes them.
const QByteArray table = "1: FLOCK  ADVISORY  WRITE 7956 fe:00:10969312 0 EOF\n"
                         "2: POSIX  ADVISORY  WRITE 8661 fe:00:10953473 1073741824 1073742335\n"
                         "2: -> POSIX  ADVISORY  WRITE 9100 fe:00:10953473 1073741824 1073742335\n"
                         "3: POSIX  ADVISORY  READ 8662 fe:00:10953473 1073741826 1073742335\n"
                         "4: POSIX  ADVISORY  READ 8661 fe:00:10953473 1073741824 1073741824\n"
                         "5: POSIX  ADVISORY  WRITE 8714 08:01:10953473 0 EOF\n"
                         "6: OFDLCK ADVISORY  WRITE -1 fe:00:10953473 0 EOF\n";

} // namespace

class tst_FileLockHolders : public QObject
{
    Q_OBJECT

private slots:
    void pidsIn_data();
    void pidsIn();
};

void tst_FileLockHolders::pidsIn_data()
{
    QTest::addColumn<quint32>("major");
    QTest::addColumn<quint32>("minor");
    QTest::addColumn<quint64>("inode");
    QTest::addColumn<QList<qint64>>("pids");
    QTest::newRow("holders, each once, no waiter") << 254u << 0u << quint64(10953473) << QList<qint64>{8661, 8662};
    QTest::newRow("same inode, other device") << 8u << 1u << quint64(10953473) << QList<qint64>{8714};
    QTest::newRow("no lock on the file") << 254u << 0u << quint64(42) << QList<qint64>{};
}

void tst_FileLockHolders::pidsIn()
{
    QFETCH(quint32, major);
    QFETCH(quint32, minor);
    QFETCH(quint64, inode);
    QFETCH(QList<qint64>, pids);
    QCOMPARE(FileLockHolders::pidsIn(table, major, minor, inode), pids);
}

QTEST_GUILESS_MAIN(tst_FileLockHolders)
#include "tst_FileLockHolders.moc"
