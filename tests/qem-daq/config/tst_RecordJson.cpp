/*
 * Checks that configuration documents and device states survive the way to JSON and back, through
 * QVariant and through the direct functions, and that malformed input is refused. QtTest calls
 * each private slot as a test of its own, except the ones ending in _data, which fill the table
 * that the slot of the same name then fetches row by row.
 */
#include <qem-daq/config/RecordJson.h>

#include <lib-common/CalResult.h>

#include <QtTest>

#include <limits>

class tst_RecordJson : public QObject
{
    Q_OBJECT

private slots:
    void documentThroughQVariant()
    {
        BaseDeviceAppConfig doc;
        doc.auxFlag10 = true;
        ModularDeviceConfig &board = doc.findDevice(DeviceIndex(0xD8, 0x1234));
        board.enabled = true;
        board.hovCoreConfig.thresholds.insert(3, -25);
        board.calResult.baseline.channels.insert(0, BaselineStats{});
        // JSON has no literal for infinity, so this entry shows whether the conversion still
        // carries it.
        board.calResult.thrOffsets.insert(1, std::numeric_limits<double>::infinity());

        // QVariant::value gives a default-constructed object when no converter is known, so the
        // emptiness check separates a missing converter from a lossy one.
        const QJsonObject json = QVariant::fromValue(doc).value<QJsonObject>();
        QVERIFY(!json.isEmpty());
        const BaseDeviceAppConfig back = QVariant(json).value<BaseDeviceAppConfig>();
        QVERIFY(back == doc);
        QCOMPARE(appConfigFromJson(appConfigToJson(doc)).value(), doc);
    }

    void registrationIsIdempotent()
    {
        // Called twice on purpose: Qt refuses a second converter for the same pair of types, and
        // the first must stay usable.
        registerRecordJsonConverters();
        registerRecordJsonConverters();
        QVERIFY(QMetaType::hasRegisteredConverterFunction(qMetaTypeId<BaseDeviceAppConfig>(), QMetaType::QJsonObject));
    }

    void badDocumentIsReported()
    {
        QString error;
        QVERIFY(!appConfigFromJson(QJsonObject{{QStringLiteral("auxValue"), QStringLiteral("many")}}, &error));
        QVERIFY(error.contains(QStringLiteral("auxValue")));
    }

    void fsmState_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("name");
        QTest::newRow("not ready") << 1 << "NotReady";
        QTest::newRow("running") << 6 << "Running";
        QTest::newRow("serdes") << 9 << "AdcSerDesCalibrating";
    }

    void fsmState()
    {
        QFETCH(int, state);
        QFETCH(QString, name);
        const QJsonObject json = QVariant::fromValue(FsmState(state)).value<QJsonObject>();
        // Whole objects are compared, so an extra key fails too; the parentheses keep the macro
        // from splitting the braces at their commas.
        QCOMPARE(json, (QJsonObject{{QStringLiteral("state"), state}, {QStringLiteral("name"), name}}));
        QCOMPARE(fsmStateFromJson(json).value(), FsmState(state));
    }

    void fsmStateRefused_data()
    {
        // 0 and 10 are the neighbours of 1 and 9, which fsmState accepts; 3.5 must be refused and
        // not cut to 3.
        QTest::addColumn<QJsonValue>("json");
        QTest::newRow("zero") << QJsonValue(0);
        QTest::newRow("too large") << QJsonValue(10);
        QTest::newRow("fraction") << QJsonValue(3.5);
        QTest::newRow("text") << QJsonValue(QStringLiteral("Ready"));
    }

    void fsmStateRefused()
    {
        QFETCH(QJsonValue, json);
        QVERIFY(!fsmStateFromJson(json).has_value());
    }
};

QTEST_GUILESS_MAIN(tst_RecordJson)
#include "tst_RecordJson.moc"
