// What the monitor draws, without a window: curves per board and channel with their titles and
// numbers, PCB channel labels, the channel-group selection, the event-number text, the channel
// numbering of boards of different sizes and the sparse-readout marker positions.

#include "gui/KivraScope.h"

#include "DeviceLists.h"

#include <QtTest>

namespace {

const DeviceIndex boardA(0xBA, 0x1000000A1); // 64-bit serial: the stream carries its low 32 bits
const DeviceIndex boardB(0xBA, 0xB2);
const DeviceIndex boardC(0xC5, 0xC3);

OvikEvent block(const DeviceIndex &board, quint32 evNum, QVector<int> channels, int samples = 3)
{
    OvikEvent event;
    event.deviceId = board.deviceId;
    event.serial = quint32(board.serial);
    event.evNum = evNum;
    for (const int ch : channels) {
        AdcChHit hit;
        hit.ch = quint8(ch);
        for (int i = 0; i < samples; ++i)
            hit.samples.append(100.0 * ch + i);
        event.chHits[ch].adcHits.append(hit);
    }
    return event;
}

QStringList titles(const ScopeFrame &frame)
{
    QStringList result;
    for (const WaveformData &curve : frame.curves)
        result << curve.title;
    return result;
}

} // namespace

class tst_KivraScope : public QObject
{
    Q_OBJECT

private slots:
    void curvesAndTitles_data();
    void curvesAndTitles();
    void pcbLabels();
    void pointsAndNumbers();
    void selectionUsesTheConfiguredBoard();
    void eventText_data();
    void eventText();
    void channelNumbering();
    void groupChoices();
    void sparseMarkers_data();
    void sparseMarkers();
};

void tst_KivraScope::curvesAndTitles_data()
{
    QTest::addColumn<QVector<DeviceIndex>>("configured");
    QTest::addColumn<QStringList>("expected");
    // Boards of one kind lose the kind name; of two kinds every title keeps it.
    QTest::newRow("one kind") << QVector<DeviceIndex>{boardA, boardB}
                              << QStringList{"B2 #0", "B2 #5", "1000000A1 #3"};
    QTest::newRow("two kinds") << QVector<DeviceIndex>{boardA, boardB, boardC}
                               << QStringList{"TARVELBA B2 #0", "TARVELBA B2 #5", "TARVELBA 1000000A1 #3",
                                              "TARVELC5 C3 #1"};
    // A block of a board the configuration lacks is not drawn.
    QTest::newRow("unknown board") << QVector<DeviceIndex>{boardB} << QStringList{"B2 #0", "B2 #5"};
}

void tst_KivraScope::curvesAndTitles()
{
    QFETCH(QVector<DeviceIndex>, configured);
    QFETCH(QStringList, expected);
    CompleteEvent event;
    event.events.insert(boardB, block(boardB, 7, {0, 5}));
    event.events.insert(boardA, block(boardA, 7, {3}));
    event.events.insert(boardC, block(boardC, 7, {1}));
    if (!configured.contains(boardC))
        event.events.remove(boardC);
    QCOMPARE(titles(buildScopeFrame(event, configEnabling(configured), {}, std::nullopt, false)), expected);
}

void tst_KivraScope::pcbLabels()
{
    CompleteEvent event;
    event.events.insert(boardB, block(boardB, 1, {16, 32, 0}));
    const ScopeFrame frame = buildScopeFrame(event, configEnabling({boardB}), {}, std::nullopt, true);
    // ADC channels 1, 17 and 33 (counted from 1) sit on PCB channels 17, 64 and 1.
    QCOMPARE(titles(frame), (QStringList{"pcb17", "pcb64", "pcb1"}));
}

void tst_KivraScope::pointsAndNumbers()
{
    CompleteEvent event;
    event.events.insert(boardB, block(boardB, 1, {2}, 4));
    OvikEvent empty = block(boardA, 1, {6}, 0); // a hit without samples draws nothing
    event.events.insert(boardA, empty);
    QMap<DeviceIndex, DeviceMetaInfo> meta;
    meta[boardB] = {64, 64};
    const ScopeFrame frame = buildScopeFrame(event, configEnabling({boardA, boardB}), meta, std::nullopt, false);
    QCOMPARE(frame.curves.size(), 1);
    QCOMPARE(frame.curves.at(0).kind, 66); // the board's offset plus its channel
    QCOMPARE(frame.curves.at(0).title, QStringLiteral("B2 #2")); // the title keeps the board's own channel
    QCOMPARE(frame.curves.at(0).points, (QVector<QPointF>{{0, 200}, {1, 201}, {2, 202}, {3, 203}}));
    QVERIFY(frame.curves.at(0).values.isEmpty());
}

void tst_KivraScope::selectionUsesTheConfiguredBoard()
{
    // The selection names the configured board (64-bit serial); the block carries 32 bits of it.
    CompleteEvent event;
    event.events.insert(boardA, block(boardA, 1, {7, 8, 9}));
    event.events.insert(boardB, block(boardB, 1, {8}));
    const BaseDeviceAppConfig config = configEnabling({boardA, boardB});
    QCOMPARE(configuredBoardOf(config, boardA.deviceId, quint32(boardA.serial)), boardA);
    QCOMPARE(configuredBoardOf(config, 0xC5, quint32(boardA.serial)), DeviceIndex());

    const auto selection = displaySelectionOf(QVariant::fromValue(DisplayGroupIndex{boardA, 1}));
    QVERIFY(selection);
    QCOMPARE(selection->board, boardA);
    QCOMPARE(selection->channels.size(), 8);
    const ScopeFrame frame = buildScopeFrame(event, config, {}, selection, false);
    QCOMPARE(titles(frame), (QStringList{"1000000A1 #8", "1000000A1 #9"}));
    QVERIFY(!displaySelectionOf(QVariant()));
}

void tst_KivraScope::eventText_data()
{
    QTest::addColumn<QVector<quint32>>("numbers");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << QVector<quint32>{} << QStringLiteral("Ev -");
    QTest::newRow("one number") << QVector<quint32>{1234567, 1234567} << QStringLiteral("Ev %L1").arg(1234567);
    QTest::newRow("a range") << QVector<quint32>{12, 4000000000u, 3}
                             << QStringLiteral("Ev %L1-%L2").arg(3).arg(4000000000u);
}

void tst_KivraScope::eventText()
{
    QFETCH(QVector<quint32>, numbers);
    QFETCH(QString, text);
    CompleteEvent event;
    for (int i = 0; i < numbers.size(); ++i) {
        const DeviceIndex board(0xBA, quint64(0x100 + i));
        event.events.insert(board, block(board, numbers.at(i), {0}));
    }
    // Only the first board is configured: the others still count for the numbers.
    const ScopeFrame frame = buildScopeFrame(event, configEnabling({DeviceIndex(0xBA, 0x100)}), {}, std::nullopt, false);
    QCOMPARE(frame.eventText, text);
    QCOMPARE(frame.curves.size(), numbers.isEmpty() ? 0 : 1);
}

void tst_KivraScope::channelNumbering()
{
    // Key order: boardB (serial B2) before boardA (serial 1000000A1).
    QMap<DeviceIndex, DeviceMetaInfo> meta;
    QVERIFY(setDeviceChannelCount(meta, boardA, 32));
    QCOMPARE(meta.value(boardA).firstCh, 0);
    // A 64-channel board before it: every board takes 64 numbers, the 32-channel one from 65.
    QVERIFY(setDeviceChannelCount(meta, boardB, 64));
    QCOMPARE(meta.value(boardB).firstCh, 0);
    QCOMPARE(meta.value(boardA).firstCh, 64);
    QVERIFY(!setDeviceChannelCount(meta, boardB, 64)); // the same count again: nothing
    QVERIFY(setDeviceChannelCount(meta, boardB, 16));
    QCOMPARE(meta.value(boardA).firstCh, 32);
}

void tst_KivraScope::groupChoices()
{
    QMap<DeviceIndex, DeviceMetaInfo> meta;
    setDeviceChannelCount(meta, boardB, 16);
    QVector<GroupChoice> choices = channelGroupChoices(meta);
    QCOMPARE(choices.size(), 2);
    QCOMPARE(choices.at(0).text, QStringLiteral("Octal 1 (1-8)")); // one board: no serial
    QCOMPARE(choices.at(1).data.group, std::optional<int>(1));

    setDeviceChannelCount(meta, boardA, 32);
    setDeviceChannelCount(meta, boardC, 7); // fewer than eight channels: no group
    choices = channelGroupChoices(meta);
    QCOMPARE(choices.size(), 2 + 4);
    QCOMPARE(choices.at(0).text, QStringLiteral("B2 Octal 1 (1-8)"));
    QCOMPARE(choices.at(1).text, QStringLiteral("B2 Octal 2 (9-16)"));
    QCOMPARE(choices.at(2).text, QStringLiteral("1000000A1 Octal 1 (33-40)"));
    QCOMPARE(choices.at(5).text, QStringLiteral("1000000A1 Octal 4 (57-64)"));
    QCOMPARE(choices.at(5).data.index, boardA);
    QCOMPARE(choices.at(5).data.group, std::optional<int>(3));
}

void tst_KivraScope::sparseMarkers_data()
{
    QTest::addColumn<bool>("firstEnabled");
    QTest::addColumn<quint8>("firstFlag");
    QTest::addColumn<QVector<int>>("positions");
    QTest::newRow("first board") << true << quint8(0) << QVector<int>{0, 2, 4, 6};
    QTest::newRow("first disabled") << false << quint8(0) << QVector<int>{0, 5, 10};
    QTest::newRow("first flagged") << true << quint8(1) << QVector<int>{0, 5, 10};
}

void tst_KivraScope::sparseMarkers()
{
    QFETCH(bool, firstEnabled);
    QFETCH(quint8, firstFlag);
    QFETCH(QVector<int>, positions);
    // Key order: boardB first, then boardA.
    BaseDeviceAppConfig config = configEnabling({boardA, boardB});
    config.deviceConfigs[boardB].enabled = firstEnabled;
    config.deviceConfigs[boardB].sparseParams.auxFlag1 = firstFlag;
    config.deviceConfigs[boardA].sparseParams.count = 3;
    config.deviceConfigs[boardA].sparseParams.step = 5;
    QCOMPARE(sparseMarkerPositions(config), positions);
    config.deviceConfigs[boardA].enabled = false;
    if (!firstEnabled || firstFlag)
        QVERIFY(sparseMarkerPositions(config).isEmpty());
}

QTEST_MAIN(tst_KivraScope)
#include "tst_KivraScope.moc"
