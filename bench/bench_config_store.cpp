// The configuration store's cost on the committing thread, and what it keeps on disk: commits of
// a 64- and a 256-board document (each board with a 64-channel calibration result) to a
// dispatcher whose one subscriber is the store on a real SQLite file; the bytes a whole version
// takes in the file (beside today's zlib form of the same text), one run's (the run flags set at
// start, cleared at stop: two versions) and a run's on average over many runs (whole versions at
// intervals included); the time to read the newest version of a name with 1000 versions, beside
// decompressing the old zlib form of the same document; the check of a 10 MB file at opening.
// Run: build/bench/bench_config_store

#include "CalibratedDocument.h"

#include <qem-daq/options/FrameworkOptions.h>
#include <qem-daq/config/ConfigVersionEncoder.h>
#include <qem-daq/config/JsonReader.h>
#include <qem-daq/config/ReadoutAppConfigDb.h>
#include <qem-daq/config/ReadoutAppConfigDispatcher.h>
#include <qem-daq/config/RecordJson.h>
#include <qem-daq/config/StoredDocumentCodec.h>

#include <lib-common/Globals.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <vector>

namespace {

// Boards as a program keeps them before any calibration: copies of the common configuration.
BaseDeviceAppConfig plainDocument(int boards, double value)
{
    BaseDeviceAppConfig doc;
    // The serial part of the index grows with b, so no two boards share an index and findDevice
    // gives a separate entry for each of them.
    for (int b = 0; b < boards; ++b)
        doc.findDevice(DeviceIndex(0xD3, 0x10000 + b)).enabled = true;
    // The cast drops any fraction, so only values that differ as whole numbers give different
    // documents. Callers pass consecutive integers.
    doc.commonConfig.ovikCoreConfig.latency = quint32(value);
    return doc;
}

// Takes the same parameters as plainDocument, which lets commitWithStore pick either through one
// function pointer. Documents made with different values differ in this single common field; the
// calibration data of the boards stays the same.
BaseDeviceAppConfig largeDocument(int boards, double value)
{
    BaseDeviceAppConfig doc = bench::calibratedDocument(boards);
    doc.commonConfig.ovikCoreConfig.latency = quint32(value);
    return doc;
}

using bench::median;

// What one run (its start and its stop) may add to the file.
constexpr qint64 runGoalBytes = 2048;

// The first column of the statement's first row, on a connection of its own.
qint64 onFile(const QString &path, const QString &statement)
{
    // Stays -1 when the file can't be opened, the statement fails or it gives no row. A NULL
    // result, such as SUM over an empty table, reads as 0 instead.
    qint64 value = -1;
    {
        // The handle and the query live in this inner block so that both are gone before
        // removeDatabase, as Qt requires. The connection name is fixed, so calls must not nest.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(statement) && q.next())
                value = q.value(0).toLongLong();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
    return value;
}

// Measures the row with the highest id in the form it is stored in, whether whole or as a change.
// Callers flush the store first, otherwise the row they mean may not be written yet.
qint64 lastStoredBytes(const QString &path)
{
    return onFile(path, QStringLiteral("SELECT length(document) FROM configs ORDER BY id DESC LIMIT 1"));
}

// Adds up the document column alone; other columns, indexes and free pages of the file are not
// counted.
qint64 allStoredBytes(const QString &path)
{
    return onFile(path, QStringLiteral("SELECT SUM(length(document)) FROM configs"));
}

} // namespace

// Qt Test runs the slots in the order they are declared. A full run with no failed check judges 18
// goals: four for each of two sizes in both rows of commitWithStore, which makes 16, and two in
// newestOfManyVersions. The text and opening measurements print figures without a goal.
class bench_config_store : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Log output below warnings is switched off so that writing it doesn't count in the
        // timings.
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false\ndefault.info=false"));
        // The store locations in the later tests name this same module.
        Globals::instance().daqModule = DaqModule::Ovik2Program;
    }

    // Times two ways to the same JSON text. The figures are comparable because each round also
    // checks that both give identical bytes.
    void textOfTheDocument()
    {
        for (int boards : {64, 256}) {
            const BaseDeviceAppConfig doc = largeDocument(boards, 1);
            std::vector<double> direct, viaQt;
            QByteArray text;
            for (int i = 0; i < 15; ++i) {
                QElapsedTimer t;
                t.start();
                text = appConfigToJsonText(doc);
                direct.push_back(t.nsecsElapsed() / 1e6);
                // Starting the timer again resets it, so this second figure covers building the
                // JSON objects as well as printing them, but not the direct writing before it.
                t.start();
                const QByteArray qt = QJsonDocument(appConfigToJson(doc)).toJson(QJsonDocument::Compact);
                viaQt.push_back(t.nsecsElapsed() / 1e6);
                QCOMPARE(qt, text);
            }
            std::printf("document text, %3d boards: %7.2f ms written directly, %7.2f ms through QJsonObject "
                        "(%d bytes)\n",
                        boards, median(direct), median(viaQt), int(text.size()));
        }
    }

    // Each row runs commitWithStore once, and that goes through both board counts, so four setups
    // are measured.
    void commitWithStore_data()
    {
        QTest::addColumn<bool>("calibrated");
        QTest::newRow("boards with a calibration result") << true;
        QTest::newRow("boards without one") << false;
    }

    void commitWithStore()
    {
        QFETCH(bool, calibrated);
        const auto document = calibrated ? largeDocument : plainDocument;
        for (int boards : {64, 256}) {
            QTemporaryDir dir;
            // The store object below is given no path, so the option must be set before it is
            // made. Locals are destroyed in reverse order, so the store is gone before its
            // temporary directory is removed.
            FrameworkOptions::instance().dbPath = dir.filePath(QStringLiteral("store.sqlite"));
            ReadoutAppConfigDispatcher dispatcher;
            ReadoutAppConfigDb db;
            dispatcher.subscribeConfig(&db);
            // Whatever the subscription leaves to be written is finished here, ahead of the timed
            // commits. The version count printed below leaves one version out for it.
            db.deliver();
            db.flush();

            std::vector<double> commits;
            QElapsedTimer whole;
            whole.start();
            constexpr int rounds = 40;
            for (int i = 0; i < rounds; ++i) {
                // Built before the timer starts, so only the commit is measured. The value runs
                // from 2 to 41, which makes each document differ from the one before.
                const BaseDeviceAppConfig doc = document(boards, 2 + i);
                QElapsedTimer t;
                t.start();
                dispatcher.setConfig(doc);
                commits.push_back(t.nsecsElapsed() / 1e6);
            }
            // The commits time only the calling thread; this waits for the writing still
            // outstanding, so allMs covers both, along with building the documents.
            db.flush();
            const double allMs = whole.nsecsElapsed() / 1e6;
            // Both limits allow the same time per board: 5 / 64 and 20 / 256 are each about 0.078
            // ms.
            const double goalMs = boards == 64 ? 5 : 20;
            std::printf("%s\ncommit, %3d boards: %6.2f ms on the calling thread (median of %d; %s); "
                        "%d of %d versions written, all written after %.0f ms\n",
                        QTest::currentDataTag(), boards, median(commits), rounds,
                        bench::goal("median", median(commits), bench::Bound::Under, goalMs, " ms").constData(),
                        db.versions(QStringLiteral("default")).size() - 1, rounds, allMs);

            // One run: the run flags set at start and cleared at stop.
            const QString path = dir.filePath(QStringLiteral("store.sqlite"));
            // Starting from what the dispatcher holds keeps the difference to the last commit down
            // to the run flags, so the stored size is that of a run's start alone.
            BaseDeviceAppConfig running = dispatcher.getAppConfigCache();
            running.setRunFlags();
            dispatcher.setConfig(running);
            // Without a flush after each of the two commits, the newest row might not yet be the
            // one to be measured.
            db.flush();
            const qint64 start = lastStoredBytes(path);
            running.clearRunFlags();
            dispatcher.setConfig(running);
            db.flush();
            const qint64 stop = lastStoredBytes(path);
            const QByteArray text = appConfigToJsonText(running);
            // What the store writes when it keeps this text whole.
            const qint64 wholeBytes = StoredDocumentCodec::encodeWhole(text).size();
            // Level 1 is zlib's fastest setting, and qCompress puts a four-byte length before the
            // stream. This size is the limit for the whole version below.
            const qint64 zlibBytes = qCompress(text, 1).size();
            std::printf("stored, %3d boards: whole version %lld bytes (text %lld bytes; today's zlib form %lld bytes); "
                        "%s\n",
                        boards, qlonglong(wholeBytes), qlonglong(text.size()), qlonglong(zlibBytes),
                        bench::goal("whole version", wholeBytes, bench::Bound::AtMost, zlibBytes, " bytes").constData());
            // The goal is judged and counted for uncalibrated boards too; the suffix only tells
            // the reader which boards the limit was chosen for.
            std::printf("stored, %3d boards: one run %lld bytes (%lld + %lld); %s%s\n", boards, qlonglong(start + stop),
                        qlonglong(start), qlonglong(stop),
                        bench::goal("one run", start + stop, bench::Bound::Under, runGoalBytes, " bytes").constData(),
                        calibrated ? "" : " (set for calibrated boards)");

            // Many runs, whole versions at intervals included.
            constexpr int runs = 100;
            // Taken first so that the versions already in the file drop out of the average. The
            // 100 runs add 200 commits, and the integer division drops the remainder: 150,050
            // added bytes would print as 1500 per run.
            const qint64 before = allStoredBytes(path);
            for (int r = 0; r < runs; ++r) {
                running.setRunFlags();
                dispatcher.setConfig(running);
                db.flush();
                running.clearRunFlags();
                dispatcher.setConfig(running);
                db.flush();
            }
            const qint64 perRun = (allStoredBytes(path) - before) / runs;
            std::printf("stored, %3d boards: %lld bytes per run on average over %d runs; %s%s\n", boards,
                        qlonglong(perRun), runs,
                        bench::goal("the average", perRun, bench::Bound::Under, runGoalBytes, " bytes").constData(),
                        calibrated ? "" : " (set for calibrated boards)");
        }
        // Puts the default options back, so that later tests don't inherit a path into a removed
        // directory.
        FrameworkOptions::instance() = FrameworkOptions();
    }

    // 1000 versions of 64 calibrated boards: runs, and now and then an edited value.
    void newestOfManyVersions()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("store.sqlite"));
        const ConfigStore::Location at{DaqModule::Ovik2Program, QStringLiteral("local"), QStringLiteral("default")};
        const QString name = QStringLiteral("default");
        QElapsedTimer writing;
        // Covers opening the store, making the 1000 texts, writing them and closing the store at
        // the end of the block.
        writing.start();
        {
            ConfigStore store;
            QVERIFY(store.open(path));
            BaseDeviceAppConfig doc = largeDocument(64, 1);
            for (int version = 0; version < 1000; ++version) {
                // Of every ten versions, the last edits the latency, the other odd ones set the
                // run flags and the even ones clear them. So 7 sets the flags, 8 clears them, 9
                // changes the latency with the flags still cleared, and 11 sets them again.
                if (version % 10 == 9)
                    doc.commonConfig.ovikCoreConfig.latency = quint32(version);
                else if (version % 2)
                    doc.setRunFlags();
                else
                    doc.clearRunFlags();
                const QByteArray text = appConfigToJsonText(doc);
                // The store gets a function that yields the text. It captures the text by value,
                // so it doesn't depend on this loop's variable.
                store.queueConfig(at, name, version, [text] { return text; });
                // Flushing inside the loop has each version written by itself before the next is
                // queued.
                store.flush();
            }
        }
        const double writeMs = writing.nsecsElapsed() / 1e6;
        // A new store object on the same file, so the reads can't draw on anything the writing one
        // held in memory.
        ConfigStore store;
        QVERIFY(store.open(path));
        std::vector<double> newest, parsed, worst;
        QByteArray text;
        for (int i = 0; i < 15; ++i) {
            QElapsedTimer t;
            t.start();
            const auto stored = store.latestConfig(at, name);
            newest.push_back(t.nsecsElapsed() / 1e6);
            QVERIFY(stored && stored->problem.isEmpty());
            BaseDeviceAppConfig doc;
            QVERIFY(JsonReader::readRecord(stored->text, doc).isEmpty());
            // The timer was not restarted, so this figure includes the read from the store as well
            // as the parsing.
            parsed.push_back(t.nsecsElapsed() / 1e6);
            text = stored->text;
        }
        // The slowest place in the history: the version just before a whole one.
        const qint64 longest = onFile(path, QStringLiteral("SELECT id FROM configs WHERE delta_step = %1 ORDER BY id "
                                                           "DESC LIMIT 1")
                                                 .arg(ConfigVersionEncoder::wholeEvery - 1));
        for (int i = 0; i < 15; ++i) {
            QElapsedTimer t;
            t.start();
            // The last argument is an upper bound that is itself excluded: passing longest + 1
            // makes the row with id longest the newest one allowed.
            const auto stored = store.latestConfig(at, name, longest + 1);
            worst.push_back(t.nsecsElapsed() / 1e6);
            QVERIFY(stored && stored->problem.isEmpty() && stored->id == longest);
        }
        // The same text in today's form, for comparison.
        const QByteArray zlib = qCompress(text, 1);
        std::vector<double> today;
        for (int i = 0; i < 15; ++i) {
            QElapsedTimer t;
            t.start();
            // The decompression happens inside the check, so it is timed; comparing the sizes
            // confirms that the full text came out.
            QVERIFY(qUncompress(zlib).size() == text.size());
            today.push_back(t.nsecsElapsed() / 1e6);
        }
        std::printf("newest of 1000 versions, 64 boards: %.2f ms median read from the store (%s; %.2f ms after "
                    "%d changes, the longest chain), %.2f ms with the document read from its JSON\n",
                    median(newest), bench::goal("median", median(newest), bench::Bound::Under, 20, " ms").constData(),
                    median(worst), ConfigVersionEncoder::wholeEvery - 1, median(parsed));
        // A quotient of two medians, not a median of quotients: 6 ms against 1 ms would give 6.0x
        // and meet the limit of 10.
        const double ratio = median(newest) / median(today);
        std::printf("newest of 1000 versions, 64 boards: read %.2f ms beside %.2f ms decompressing the old zlib form of "
                    "the same document (medians): %.1fx (%s); the longest chain %.1fx\n",
                    median(newest), median(today), ratio,
                    bench::goal("ratio of the medians", ratio, bench::Bound::Under, 10, "x").constData(),
                    median(worst) / median(today));
        // Rows without a delta_base are the ones kept whole; the rest are stored as changes to
        // another version.
        std::printf("1000 versions: %lld bytes in the file (%lld whole), written in %.0f ms one by one\n",
                    qlonglong(allStoredBytes(path)),
                    qlonglong(onFile(path, QStringLiteral("SELECT COUNT(*) FROM configs WHERE delta_base IS NULL"))),
                    writeMs);
    }

    // The check of the file's structure at opening, on a store of about 10 MB.
    void openingCheck()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("store.sqlite"));
        const ConfigStore::Location at{DaqModule::Ovik2Program, QStringLiteral("local"), QStringLiteral("default")};
        {
            ConfigStore store;
            QVERIFY(store.open(path));
            BaseDeviceAppConfig doc = largeDocument(64, 1);
            // A new QFileInfo is made on each pass because an existing one may return a cached
            // size. The loop ends once the file reaches 10,485,760 bytes.
            for (int version = 0; QFileInfo(path).size() < 10 * 1024 * 1024; ++version) {
                doc.commonConfig.ovikCoreConfig.latency = quint32(version);
                // The names rotate through whole-0 to whole-6, so version 8 goes to whole-1.
                // Unlike queueConfig, this call reports its result at once, and it can be checked
                // here.
                QVERIFY(store.insertConfig(at, QStringLiteral("whole-%1").arg(version % 7), version,
                                           appConfigToJsonText(doc)));
            }
        }
        std::vector<double> check, open;
        for (int i = 0; i < 7; ++i) {
            QElapsedTimer t;
            t.start();
            QVERIFY(onFile(path, QStringLiteral("SELECT count(*) FROM pragma_quick_check")) == 1);
            check.push_back(t.nsecsElapsed() / 1e6);
            t.start();
            ConfigStore store;
            QVERIFY(store.open(path) && !store.isDamaged());
            // Taken while the store is still open, so closing it at the end of the round is not
            // part of the figure.
            open.push_back(t.nsecsElapsed() / 1e6);
        }
        std::printf("opening a store of %.1f MB: quick check %.2f ms, the whole opening %.2f ms (at start-up, before "
                    "the window)\n",
                    QFileInfo(path).size() / 1048576.0, median(check), median(open));
    }
};

// Needs no window system, since the macro runs the tests under QCoreApplication. The moc include
// after it is required because the Q_OBJECT class is defined in this source file.
QEM_BENCH_GUILESS_MAIN(bench_config_store)
#include "bench_config_store.moc"
