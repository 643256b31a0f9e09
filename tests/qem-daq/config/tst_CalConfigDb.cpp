// The calibration store: the record survives restarts, the empty record held before the delivery
// never replaces it, and the delivery waits for the wiring. A record that cannot be written is
// reported and stored once the file can be written again; a bad site name starts in memory.

#include "MessageCapture.h"
#include "ReadOnlyPath.h"

#include <lib-common/Globals.h>
#include <qem-daq/options/FrameworkOptions.h>
#include <qem-daq/config/CalConfigDb.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {

// Runs CalConfigDb through its life on SQLite paths: construct, deliver, set a record, then
// construct another store on the same path and compare. The stores take no arguments, so init()
// has to put the path into the global FrameworkOptions before a test constructs one. A test that
// wants its record kept delivers first, because a record set earlier is dropped. recordFor()
// supplies the data for both the lookup table and the round trips, so its numbers and the expected
// values in getValue_data() must change together.
CalConfig recordFor(int boards)
{
    CalConfig config;
    for (int b = 0; b < boards; ++b) {
        CalResult r;
        r.index = DeviceIndex(0xD3, 0x500 + b);
        r.nCh = 4;
        r.temps.insert(QStringLiteral("fpga"), 41.5 + b);
        for (int ch = 0; ch < 4; ++ch) {
            BaselineStats s;
            s.mean = 100.25 + ch;
            s.rms = 1.5;
            r.baseline.insert(ch, s);
            // Only the mean is replaced, so the x4 entry keeps the rms of 1.5 set above. For
            // channel 1 this gives a baseline mean of 101.25 and an x4 mean of 401.0.
            s.mean = 400.0 + ch;
            r.baselineX4.insert(ch, s);
            r.thrOffsets.insert(ch, -0.5 * ch);
        }
        config.results.insert(r.index, r);
    }
    return config;
}

} // namespace

class tst_CalConfigDb : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_path;

private slots:
    void initTestCase()
    {
        // QSignalSpy can record a signal's argument only if its type is known to the meta-object
        // system; the tests read the delivered record back from the spy.
        qRegisterMetaType<CalConfig>("CalConfig");
        QVERIFY(m_dir.isValid());
    }

    void init()
    {
        // init() runs before every test function and every data row, so the counter gives each of
        // them a file that no earlier one has written.
        static int n = 0;
        m_path = m_dir.filePath(QStringLiteral("cal-%1.sqlite").arg(++n));
        // The reset drops what an earlier test left, such as the bad site name, and has to come
        // before the path is set or it would clear that too.
        FrameworkOptions::instance() = FrameworkOptions();
        FrameworkOptions::instance().dbPath = m_path;
        Globals::instance().daqModule = DaqModule::Ovik2Program;
    }

    void cleanupTestCase() { FrameworkOptions::instance() = FrameworkOptions(); }

    void getValue_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("channel");
        QTest::addColumn<double>("expected"); // NaN: no value
        const double none = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("baseline") << int(CalConfig::Baseline) << 2 << 102.25;
        QTest::newRow("baseline rms") << int(CalConfig::BaselineRms) << 2 << 1.5;
        QTest::newRow("baseline x4") << int(CalConfig::BaselineX4) << 1 << 401.0;
        QTest::newRow("baseline x4 rms") << int(CalConfig::BaselineX4Rms) << 1 << 1.5;
        QTest::newRow("threshold") << int(CalConfig::AnalogThreshold) << 3 << -1.5;
        // recordFor() fills channels 0 to 3, so 9 is far outside and the 4 in the next row is the
        // first one past the end.
        QTest::newRow("missing channel") << int(CalConfig::Baseline) << 9 << none;
        QTest::newRow("missing threshold channel") << int(CalConfig::AnalogThreshold) << 4 << none;
    }

    void getValue()
    {
        QFETCH(int, type);
        QFETCH(int, channel);
        QFETCH(double, expected);
        const CalConfig config = recordFor(1);
        const auto value = config.getValue(CalConfig::Type(type), DeviceIndex(0xD3, 0x500), channel);
        // NaN is unequal even to itself, so the rows without a value are told apart here and
        // expect an empty result, not a NaN.
        if (std::isnan(expected)) {
            QVERIFY(!value);
        } else {
            QVERIFY(value);
            QCOMPARE(*value, expected);
        }
        QVERIFY(!config.getValue(CalConfig::Baseline, DeviceIndex(0xD3, 0x999), 0));
    }

    void recordSurvivesAndEmptyBeforeDeliveryIsIgnored()
    {
        const CalConfig record = recordFor(2);
        {
            CalConfigDb db;
            QSignalSpy delivered(&db, &CalConfigDb::calConfigChanged);
            db.setCalConfig(0, record); // before the delivery: not stored
            db.scheduleFirstDelivery();
            // Still zero, because the scheduled delivery is not made inside the call; the next
            // line runs the event loop until it arrives.
            QCOMPARE(delivered.count(), 0);
            QTRY_COMPARE(delivered.count(), 1);
            QVERIFY(delivered.at(0).at(0).value<CalConfig>().results.isEmpty());
            db.setCalConfig(3, record);
        }
        {
            CalConfigDb db;
            // The stored record is there right after construction, before any delivery.
            QVERIFY(db.currentCalConfig() == record);
            // The dispatcher starts with an empty record and sends it with every commit until the
            // store has delivered; that must not replace what is stored.
            db.setCalConfig(0, CalConfig());
            QSignalSpy delivered(&db, &CalConfigDb::calConfigChanged);
            db.deliver();
            db.deliver();
            // The second deliver() emits nothing.
            QCOMPARE(delivered.count(), 1);
            QVERIFY(delivered.at(0).at(0).value<CalConfig>() == record);
        }
        {
            CalConfigDb db;
            QVERIFY(db.currentCalConfig() == record);
            db.deliver();
            db.setCalConfig(5, CalConfig()); // cleared by the operator, after the delivery: stored
        }
        CalConfigDb db;
        QVERIFY(db.currentCalConfig().results.isEmpty());
    }

    void unreadableFileGivesEmptyRecordAndStaysUntouched()
    {
        {
            QFile f(m_path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // These bytes lack the header of an SQLite file. The enclosing block closes the file,
            // so all of them are on disk before the store opens it.
            f.write(QByteArray(2048, '\xA5'));
        }
        MessageCapture capture;
        CalConfigDb db;
        QVERIFY(!db.isPersistent());
        QVERIFY(!capture.messages(QtCriticalMsg).isEmpty());
        db.deliver();
        db.setCalConfig(1, recordFor(1));
        QFile f(m_path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray(2048, '\xA5'));
    }

    void failedWriteIsReportedAndStoredLater()
    {
        // A folder of its own, so that making it read-only leaves the shared temporary folder
        // alone.
        m_path = m_dir.filePath(QStringLiteral("cal-folder/cal.sqlite"));
        FrameworkOptions::instance().dbPath = m_path;
        CalConfigDb db;
        QVERIFY(db.isPersistent());
        db.deliver();
        // The spy starts after the delivery, so its first entry comes from the write that fails
        // below.
        QSignalSpy warning(&db, &CalConfigDb::storeWarningChanged);
        {
            // Lives until the end of this block; leaving it makes the folder writable again, which
            // the retry below depends on.
            ReadOnlyPath readOnly(QFileInfo(m_path).absolutePath());
            if (!readOnly.isReadOnly())
                QSKIP("this system cannot make a folder read-only");
            MessageCapture capture;
            db.setCalConfig(6, recordFor(1));
            QTRY_VERIFY_WITH_TIMEOUT(!warning.isEmpty(), 20000);
            const QString text = warning.first().at(0).toString();
            QVERIFY2(text.contains(QStringLiteral("calibration record (key 6) not stored")), qPrintable(text));
            QVERIFY2(capture.messages(QtCriticalMsg).join('\n').contains(text), qPrintable(text));
        }
        // Writable again: tried again without a further commit, and the empty text says it is stored.
        QTRY_VERIFY_WITH_TIMEOUT(warning.last().at(0).toString().isEmpty(), 30000);
        // The first store is still open, so this second one proves that the record is in the file
        // and not just in the first one's memory.
        CalConfigDb reopened;
        QVERIFY(reopened.currentCalConfig() == recordFor(1));
    }

    void badSiteNameStartsInMemory()
    {
        FrameworkOptions::instance().siteName = QStringLiteral("bad/site");
        MessageCapture capture;
        CalConfigDb db;
        QVERIFY(!db.isPersistent());
        const QString critical = capture.messages(QtCriticalMsg).join('\n');
        QVERIFY2(critical.contains(QStringLiteral("Calibration store: invalid site name")), qPrintable(critical));
        QVERIFY2(critical.contains(QStringLiteral("Starting with an in-memory store")), qPrintable(critical));
        // The session keeps its record in memory; the file is not made.
        db.deliver();
        db.setCalConfig(2, recordFor(2));
        QVERIFY(db.currentCalConfig() == recordFor(2));
        // The path from init() is usable, so the file is absent because of the site name alone.
        QVERIFY(!QFileInfo::exists(m_path));
    }
};

// The guiless main still provides a QCoreApplication, whose event loop the QTRY checks need, and
// requires no display.
QTEST_GUILESS_MAIN(tst_CalConfigDb)
#include "tst_CalConfigDb.moc"
