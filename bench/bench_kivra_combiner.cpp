// The monitor event combiner in its own thread under 16 boards x 10 kHz of decoded events (each
// board's companion hands over one decoded block of 10 events per millisecond, 64 channels of 32
// samples per event): the share of one core the combiner's thread uses; and the events it takes per
// second when the same blocks come at once.

#include "BenchFigures.h"
#include "MonitorEventCombiner.h"

#include <qem-daq/app/ThreadController.h>

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <cstdio>

namespace {

constexpr int boards = 16;
constexpr int eventsPerBoardPerSecond = 10000;
constexpr int eventsPerBlock = 10;
constexpr int channels = 64;
constexpr int samples = 32;
constexpr int runMs = 4000;
constexpr double goalCoreShare = 0.25;
// Four seconds of the paced load.
constexpr int burstBlocksPerBoard = runMs * eventsPerBoardPerSecond / 1000 / eventsPerBlock;

class Source : public QObject
{
    Q_OBJECT
signals:
    void data(const DecodedData &data);
};

DecodedData makeBlock(const DeviceIndex &index, quint32 firstEvNum)
{
    OvikChHits hits;
    AdcChHit hit;
    for (int i = 0; i < samples; ++i)
        hit.samples.append(200 + (i % 7));
    DecodedData data;
    for (int e = 0; e < eventsPerBlock; ++e) {
        OvikEvent event;
        event.deviceId = index.deviceId;
        event.serial = index.serial;
        event.evNum = firstEvNum + quint32(e);
        for (int ch = 0; ch < channels; ++ch) {
            hit.ch = quint8(ch);
            OvikChHits channel;
            channel.adcHits.append(hit);
            event.chHits.insert(ch, channel);
        }
        data.events[event.evNum].events.insert(index, event);
    }
    return data;
}

} // namespace

class BenchKivraCombiner : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("*.info=false\n*.debug=false")); }

    void sixteenBoardsAtTenKilohertz()
    {
        auto *combiner = new MonitorEventCombiner();
        QObject owner;
        Source source;
        QObject::connect(&source, &Source::data, combiner, &MonitorEventCombiner::onDravnetDeviceDataUpdated);
        DeviceIndexEnabledMap list;
        QVector<DeviceIndex> indexes;
        for (int b = 0; b < boards; ++b) {
            const DeviceIndex index(0x89, quint64(b + 1));
            indexes << index;
            list.insert(index, DeviceIndexEnabled(index, true));
        }
        combiner->setDevices(list);
        QObject receiver;
        int combined = 0;
        QObject::connect(combiner, &MonitorEventCombiner::monitorEventChanged, &receiver, [&combined] { ++combined; });
        new ThreadController(combiner, &owner);

        // Blocks prepared beforehand: the companions' decoding is not the combiner's cost.
        QVector<DecodedData> blocks;
        for (const DeviceIndex &index : indexes)
            blocks << makeBlock(index, 0);

        const auto cpu = [combiner] {
            double seconds = 0;
            QMetaObject::invokeMethod(combiner, [&seconds] { seconds = bench::threadCpuMs() / 1000; },
                                      Qt::BlockingQueuedConnection);
            return seconds;
        };
        const double cpuStart = cpu();
        QElapsedTimer wall;
        wall.start();
        qint64 blocksSent = 0;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, &source, [&] {
            // Keep pace with the clock: every board's blocks due by now.
            const qint64 due = wall.elapsed() * eventsPerBoardPerSecond / 1000 / eventsPerBlock;
            for (; blocksSent < due; ++blocksSent)
                for (const DecodedData &block : qAsConst(blocks))
                    emit source.data(block);
        });
        tick.start();
        QTest::qWait(runMs);
        tick.stop();
        const double sentSeconds = wall.nsecsElapsed() / 1e9;
        // Everything sent has been taken once a call queued behind it returns.
        const double cpuEnd = cpu();
        const double drainedSeconds = wall.nsecsElapsed() / 1e9;

        const double events = double(blocksSent) * boards * eventsPerBlock;
        const double share = (cpuEnd - cpuStart) / drainedSeconds;
        // A paced source offers the goal's rate at most, so what the combiner can take is measured apart: the
        // same blocks sent at once, timed until the last one is taken.
        QElapsedTimer burst;
        burst.start();
        for (int i = 0; i < burstBlocksPerBoard; ++i)
            for (const DecodedData &block : qAsConst(blocks))
                emit source.data(block);
        cpu();
        const double burstSeconds = burst.nsecsElapsed() / 1e9;
        const double capacity = double(burstBlocksPerBoard) * boards * eventsPerBlock / burstSeconds;

        std::printf("combiner under %d boards x %d events/s: %.0f events/s offered, all taken %.1f ms after the last "
                    "block; %.3f of one core (%s); %d combined events handed out\n",
                    boards, eventsPerBoardPerSecond, events / sentSeconds, (drainedSeconds - sentSeconds) * 1000.0, share,
                    bench::goal("share of one core", share, bench::Bound::Under, goalCoreShare, "").constData(), combined);
        std::printf("combiner at full speed: %.0f events/s taken (%d events sent at once; %s)\n", capacity,
                    burstBlocksPerBoard * boards * eventsPerBlock,
                    bench::goal("events/s taken", capacity, bench::Bound::AtLeast, boards * eventsPerBoardPerSecond, "")
                        .constData());
    }
};

QEM_BENCH_GUILESS_MAIN(BenchKivraCombiner)
#include "bench_kivra_combiner.moc"
