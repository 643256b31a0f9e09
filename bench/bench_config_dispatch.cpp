// Cost of one configuration commit in a large setup: 16, 64 and 256 boards, each carrying a
// 64-channel calibration result, sent to 8 subscribers that compare what they receive with what
// they hold and keep a copy (the cost should grow in proportion to the boards); every commit is a
// document built apart, sharing no data with what the dispatcher holds. And the cost of comparing
// two equal documents of 64 boards built apart.
// Run: build/bench/bench_config_dispatch

#include "CalibratedDocument.h"

#include <qem-daq/config/ReadoutAppConfigDispatcher.h>

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QtTest>

#include <cstdio>
#include <vector>

namespace {

constexpr int subscribers = 8;

// Documents with different values differ only in the last channel of the last board, so that
// comparisons walk everything.
BaseDeviceAppConfig largeDocument(double value, int boards = 64)
{
    BaseDeviceAppConfig doc = bench::calibratedDocument(boards);
    doc.deviceConfigs.last().calResult.thrOffsets[bench::calibratedChannels - 1] = value;
    return doc;
}

class Holder : public QObject
{
    Q_OBJECT

public:
    BaseDeviceAppConfig held;
    int taken = 0;

public slots:
    void setConfig(const ConfigKey &, const BaseDeviceAppConfig &config)
    {
        if (config == held)
            return;
        held = config;
        ++taken;
    }
};

} // namespace

class bench_config_dispatch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false")); }

    void commitToSubscribers()
    {
        for (int boards : {16, 64, 256}) {
            ReadoutAppConfigDispatcher dispatcher;
            Holder holders[subscribers];
            for (Holder &h : holders)
                connect(&dispatcher, &BaseConfigDispatcher::configChanged, &h, &Holder::setConfig);
            dispatcher.setConfig(largeDocument(1, boards));
            std::vector<double> commits;
            constexpr int rounds = 41;
            for (int i = 0; i < rounds; ++i) {
                // Built apart from everything the dispatcher and the subscribers hold.
                const BaseDeviceAppConfig next = largeDocument(i % 2 ? 1 : 2, boards);
                QElapsedTimer t;
                t.start();
                dispatcher.setConfig(next);
                commits.push_back(t.nsecsElapsed() / 1e6);
            }
            for (const Holder &h : holders) {
                QCOMPARE(h.taken, rounds + 1);
                QVERIFY(h.held == dispatcher.getAppConfigCache());
            }
            const double ms = bench::median(commits);
            // The goal is set for the largest setup.
            const QByteArray verdict = boards == 256 ? "; " + bench::goal("median", ms, bench::Bound::Under, 5, " ms")
                                                     : QByteArray();
            std::printf("commit fan-out, %3d boards to %d subscribers: %6.2f ms median of %d (%5.1f us per board)%s\n",
                        boards, subscribers, ms, rounds, 1000 * ms / boards, verdict.constData());
        }
    }

    void compareEqualDocuments()
    {
        const BaseDeviceAppConfig a = largeDocument(1);
        const BaseDeviceAppConfig b = largeDocument(1);
        bool equal = false;
        QBENCHMARK {
            equal = (a == b);
        }
        QVERIFY(equal);
    }
};

QEM_BENCH_GUILESS_MAIN(bench_config_dispatch)
#include "bench_config_dispatch.moc"
