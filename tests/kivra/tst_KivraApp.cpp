// The application object's PCB-channel option, the channel table, and the configuration's JSON
// converters that run documents need with or without a window.

#include "KivraApp.h"
#include "KivraChannelTable.h"

#include <lib-common/BaseDeviceAppConfig.h>

#include <QCoreApplication>
#include <QJsonObject>
#include <QtTest>

#include <vector>

class TestKivraApp : public QObject
{
    Q_OBJECT

private slots:
    void pcbOptionAndConverters();
    void channelTable_data();
    void channelTable();
    void channelTableIsAPermutation();
};

void TestKivraApp::pcbOptionAndConverters()
{
    // The application object owns the one QCoreApplication of this process.
    std::vector<QByteArray> args = {"qem-kivra", "--no-gui", "-p"};
    std::vector<char *> argv;
    for (QByteArray &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    int argc = int(args.size());
    KivraApp app(argc, argv.data());
    QVERIFY(!app.pcbChEnabled);
    QCOMPARE(app.pcbChOption.names(), (QStringList{QStringLiteral("p"), QStringLiteral("pcb_ch")}));
    QCOMPARE(app.pcbChOption.description(), QStringLiteral("enable switching to PCB ch"));
    app.init();
    QVERIFY(app.isNoGui());
    QVERIFY(app.pcbChEnabled);

    registerKivraConfigConverters();
    registerKivraConfigConverters(); // the second call does nothing
    BaseDeviceAppConfig config;
    config.auxValue = 4711;
    config.deviceConfigs.insert(DeviceIndex(0x89, 1), ModularDeviceConfig());
    const QVariant value = QVariant::fromValue(config);
    QVERIFY(value.canConvert<QJsonObject>());
    const QJsonObject json = value.value<QJsonObject>();
    QVERIFY(!json.isEmpty());
    QCOMPARE(QVariant(json).value<BaseDeviceAppConfig>(), config);
}

void TestKivraApp::channelTable_data()
{
    QTest::addColumn<int>("adc");
    QTest::addColumn<int>("pcb");
    QTest::newRow("1") << 1 << 17;
    QTest::newRow("16") << 16 << 32;
    QTest::newRow("17") << 17 << 64;
    QTest::newRow("33") << 33 << 1;
    QTest::newRow("55") << 55 << 62;
    QTest::newRow("64") << 64 << 61;
}

void TestKivraApp::channelTable()
{
    QFETCH(int, adc);
    QFETCH(int, pcb);
    QCOMPARE(adcToPcbChannel.value(adc), pcb);
    QCOMPARE(adcToPcbChannel.key(pcb), adc); // and no other ADC channel has that PCB channel
    QCOMPARE(adcToPcbChannel.keys(pcb).size(), 1);
}

void TestKivraApp::channelTableIsAPermutation()
{
    QCOMPARE(adcToPcbChannel.size(), 64);
    QSet<int> pcb;
    for (auto it = adcToPcbChannel.cbegin(); it != adcToPcbChannel.cend(); ++it) {
        QVERIFY(it.key() >= 1 && it.key() <= 64);
        pcb.insert(it.value());
    }
    QCOMPARE(pcb.size(), 64);
    QVERIFY(*std::min_element(pcb.cbegin(), pcb.cend()) == 1 && *std::max_element(pcb.cbegin(), pcb.cend()) == 64);
    QCOMPARE(octalGroupLabel, QStringLiteral("Octal"));

    // The connectors carry 63 distinct ADC channels (X1 to X7, nine signals each).
    QSet<int> adc;
    for (const QVector<int> &connector : connectorAdcChannels) {
        QCOMPARE(connector.size(), 9);
        for (int ch : connector)
            adc.insert(ch);
    }
    QCOMPARE(connectorAdcChannels.size(), 7);
    QCOMPARE(adc.size(), 63);
}

QTEST_APPLESS_MAIN(TestKivraApp)
#include "tst_KivraApp.moc"
