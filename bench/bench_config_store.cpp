// The configuration store's cost on the committing thread, and what it keeps on disk: commits of
// a 64- and a 256-board document (each board with a 64-channel calibration result) to a
// dispatcher whose one subscriber is the store on a real SQLite file; the bytes one version takes
// in the file, and one run's (the run flags set at start, cleared at stop: two versions).
// Run: build/bench/bench_config_store

#include "CalibratedDocument.h"

#include <qem-daq/options/FrameworkOptions.h>
#include <qem-daq/config/ReadoutAppConfigDb.h>
#include <qem-daq/config/ReadoutAppConfigDispatcher.h>
#include <qem-daq/config/RecordJson.h>

#include <lib-common/Globals.h>

#include <QElapsedTimer>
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
    for (int b = 0; b < boards; ++b)
        doc.findDevice(DeviceIndex(0xD3, 0x10000 + b)).enabled = true;
    doc.commonConfig.ovikCoreConfig.latency = quint32(value);
    return doc;
}

BaseDeviceAppConfig largeDocument(int boards, double value)
{
    BaseDeviceAppConfig doc = bench::calibratedDocument(boards);
    doc.commonConfig.ovikCoreConfig.latency = quint32(value);
    return doc;
}

using bench::median;

qint64 lastStoredBytes(const QString &path)
{
    qint64 bytes = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("SELECT length(document) FROM configs ORDER BY id DESC LIMIT 1")) && q.next())
                bytes = q.value(0).toLongLong();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
    return bytes;
}

} // namespace

class bench_config_store : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false\ndefault.info=false"));
        Globals::instance().daqModule = DaqModule::Ovik2Program;
    }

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
            FrameworkOptions::instance().dbPath = dir.filePath(QStringLiteral("store.sqlite"));
            ReadoutAppConfigDispatcher dispatcher;
            ReadoutAppConfigDb db;
            dispatcher.subscribeConfig(&db);
            db.deliver();
            db.flush();

            std::vector<double> commits;
            QElapsedTimer whole;
            whole.start();
            constexpr int rounds = 40;
            for (int i = 0; i < rounds; ++i) {
                const BaseDeviceAppConfig doc = document(boards, 2 + i);
                QElapsedTimer t;
                t.start();
                dispatcher.setConfig(doc);
                commits.push_back(t.nsecsElapsed() / 1e6);
            }
            db.flush();
            const double allMs = whole.nsecsElapsed() / 1e6;
            const double goal = boards == 64 ? 5 : 20;
            std::printf("%s\ncommit, %3d boards: %6.2f ms on the calling thread (median of %d; goal < %.0f ms); "
                        "%d of %d versions written, all written after %.0f ms\n",
                        QTest::currentDataTag(), boards, median(commits), rounds, goal, db.versions(QStringLiteral("default")).size() - 1,
                        rounds, allMs);

            // One run: the run flags set at start and cleared at stop.
            BaseDeviceAppConfig running = dispatcher.getAppConfigCache();
            running.setRunFlags();
            dispatcher.setConfig(running);
            db.flush();
            const qint64 start = lastStoredBytes(dir.filePath(QStringLiteral("store.sqlite")));
            running.clearRunFlags();
            dispatcher.setConfig(running);
            db.flush();
            const qint64 stop = lastStoredBytes(dir.filePath(QStringLiteral("store.sqlite")));
            const qint64 text = appConfigToJsonText(running).size();
            std::printf("stored, %3d boards: %lld bytes per version (text %lld bytes%s), %lld bytes per run\n", boards,
                        qlonglong(stop), qlonglong(text), boards == 64 ? "; goal < 20 kB" : "",
                        qlonglong(start + stop));
        }
        FrameworkOptions::instance() = FrameworkOptions();
    }
};

QTEST_GUILESS_MAIN(bench_config_store)
#include "bench_config_store.moc"
