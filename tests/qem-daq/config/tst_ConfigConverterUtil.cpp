// The array helper of the converters, and the TAI time among the records the library converts.

#include <qem-daq/config/ConfigConverterUtil.h>
#include <qem-daq/config/RecordJson.h>

#include <lib-common/TaiTime.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

namespace {

// A type Qt cannot turn into JSON.
struct Opaque
{
    int value = 0;
};

} // namespace

Q_DECLARE_METATYPE(Opaque)

class tst_ConfigConverterUtil : public QObject
{
    Q_OBJECT
private slots:
    void arrayHelper();
    void taiTimeConverters();
};

void tst_ConfigConverterUtil::arrayHelper()
{
    const QVector<long long> counts{0, -5, 9007199254740992LL};
    QCOMPARE(ConfigConverterUtil::toJsonValue(counts), QJsonValue(QJsonArray{0, -5, 9007199254740992.0}));
    QCOMPARE(ConfigConverterUtil::toJsonValue(QVector<long long>()), QJsonValue(QJsonArray()));
    const QVector<QJsonValue> values{QJsonValue(QStringLiteral("x")), QJsonValue(true)};
    QCOMPARE(ConfigConverterUtil::toJsonValue(values), QJsonValue(QJsonArray{"x", true}));
    const QVector<Opaque> opaque(2);
    QCOMPARE(ConfigConverterUtil::toJsonValue(opaque), QJsonValue(QJsonArray{QJsonValue(), QJsonValue()}));
}

void tst_ConfigConverterUtil::taiTimeConverters()
{
    registerRecordJsonConverters(); // registered when the library loads; again, nothing changes
    const TaiTime time{1800000123, 456};
    const QJsonObject json{{"sec", "1800000123"}, {"ns", 456}};
    QCOMPARE(QVariant::fromValue(time).value<QJsonObject>(), json);
    QCOMPARE(QVariant(json).value<TaiTime>(), time);
}

QTEST_GUILESS_MAIN(tst_ConfigConverterUtil)
#include "tst_ConfigConverterUtil.moc"
