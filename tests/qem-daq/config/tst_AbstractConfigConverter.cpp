// The configuration converter template: the JSON form through QVariant both ways, registration
// that a second call leaves alone, and a document that does not read giving a default record.

#include "MessageCapture.h"

#include <qem-daq/config/AbstractConfigConverter.h>

#include <lib-common/BaseDeviceAppConfig.h>

#include <QtTest>

class TestAbstractConfigConverter : public QObject
{
    Q_OBJECT

private slots:
    void roundTripThroughQVariant();
    void registeringAgainChangesNothing();
    void unreadableDocumentGivesDefault();
};

void TestAbstractConfigConverter::roundTripThroughQVariant()
{
    using C = AbstractConfigConverter<BaseDeviceAppConfig>;
    QVERIFY(C::classIsObject());
    QVERIFY(!AbstractConfigConverter<int>::classIsObject());
    // Both registrations come before the QVariant checks: without a registered converter, value()
    // on an unrelated type returns a default-constructed object.
    C::registerSubTypes();
    C::registerJsonConverters();
    BaseDeviceAppConfig config;
    config.allowRemoteControl = false;
    ModularDeviceConfig board;
    board.index = DeviceIndex(0x89, 0x1234567890ull);
    board.enabled = true;
    // Negative, zero and the largest short value, so that a loss of sign or range in the JSON form
    // would show.
    board.adcBaselineOffsets = {-100, 3, 0, 32767};
    board.calResult.baseline.insert(5, BaselineStats{1000, 1.0, 2.0, 100.7, 1.5, 0.0});
    config.deviceConfigs.insert(board.index, board);
    const QJsonObject object = C::toJsonObject(config);
    QCOMPARE(C::fromJsonObject(object), config);
    QCOMPARE(QVariant::fromValue(config).value<QJsonObject>(), object);
    QCOMPARE(QVariant(object).value<BaseDeviceAppConfig>(), config);
    // A QJsonValue is a different meta-type from QJsonObject and needs its own converter, so it is
    // checked separately.
    QCOMPARE(QVariant(QJsonValue(object)).value<BaseDeviceAppConfig>(), config);
    QVERIFY(QMetaType::type("ModularDeviceConfig") != QMetaType::UnknownType);
}

void TestAbstractConfigConverter::registeringAgainChangesNothing()
{
    // Qt warns when a converter is registered twice for the same pair of types. The capture starts
    // before both calls, so the test holds whether it runs alone or after the round trip has
    // already registered them.
    MessageCapture log;
    AbstractConfigConverter<BaseDeviceAppConfig>::registerJsonConverters();
    AbstractConfigConverter<BaseDeviceAppConfig>::registerJsonConverters();
    QVERIFY2(log.messages().isEmpty(), qPrintable(log.messages().join(QLatin1Char('\n'))));
}

void TestAbstractConfigConverter::unreadableDocumentGivesDefault()
{
    // A string stands where the map of boards belongs, so the object parses as JSON but not as
    // this record.
    const QJsonObject broken{{QStringLiteral("deviceConfigs"), QStringLiteral("not a map")}};
    QCOMPARE(AbstractConfigConverter<BaseDeviceAppConfig>::fromJsonObject(broken), BaseDeviceAppConfig());
    // A value that is no object at all must end in the same default record.
    QCOMPARE(AbstractConfigConverter<BaseDeviceAppConfig>::fromJsonValue(QJsonValue(42)), BaseDeviceAppConfig());
}

QTEST_GUILESS_MAIN(TestAbstractConfigConverter)
#include "tst_AbstractConfigConverter.moc"
