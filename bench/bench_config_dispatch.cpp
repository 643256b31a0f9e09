// Cost of one configuration commit in a large setup: 16, 64 and 256 boards, each carrying a
// 64-channel calibration result, sent to 8 subscribers that compare what they receive with what
// they hold and keep a copy (the cost should grow in proportion to the boards); and the cost of
// comparing two equal documents of 64 boards.
// Run: build/bench/bench_config_dispatch

#include <qem-daq/config/ReadoutAppConfigDispatcher.h>

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int channels = 64;
constexpr int subscribers = 8;

// Built afresh on every call, so that two documents share no data. Documents with different
// values differ only in the last channel of the last board, so comparisons walk everything.
BaseDeviceAppConfig largeDocument(double value, int boards = 64)
{
    BaseDeviceAppConfig doc;
    for (int b = 0; b < boards; ++b) {
        const DeviceIndex index(0xD3, 0x10000 + b);
        ModularDeviceConfig &entry = doc.findDevice(index);
        entry.enabled = true;
        CalResult &cal = entry.calResult;
        cal.index = index;
        cal.nCh = channels;
        cal.temps.insert(QStringLiteral("fpga"), 40.0 + b);
        for (int ch = 0; ch < channels; ++ch) {
            BaselineStats s;
            s.auxCount = 1000;
            s.mean = 100.0 + ch + b * 0.01;
            s.rms = 1.25;
            cal.baseline.insert(ch, s);
            s.mean *= 4;
            cal.baselineX4.insert(ch, s);
            cal.thrOffsets.insert(ch, 0.5 * ch);
        }
        entry.adcBaselineOffsets = QVector<short>(channels, short(-100 - b));
    }
    doc.deviceConfigs.last().calResult.thrOffsets[channels - 1] = value;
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
            const BaseDeviceAppConfig a = largeDocument(1, boards);
            const BaseDeviceAppConfig b = largeDocument(2, boards);
            dispatcher.setConfig(a);
            std::vector<double> commits;
            for (int i = 0; i < 41; ++i) {
                QElapsedTimer t;
                t.start();
                dispatcher.setConfig(i % 2 ? a : b);
                commits.push_back(t.nsecsElapsed() / 1e6);
            }
            for (const Holder &h : holders)
                QVERIFY(h.taken >= 2);
            std::sort(commits.begin(), commits.end());
            const double ms = commits[commits.size() / 2];
            std::printf("commit fan-out, %3d boards to %d subscribers: %6.2f ms (%5.1f us per board)%s\n", boards,
                        subscribers, ms, 1000 * ms / boards, boards == 256 ? "; goal < 5 ms at 256 boards" : "");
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

QTEST_GUILESS_MAIN(bench_config_dispatch)
#include "bench_config_dispatch.moc"
