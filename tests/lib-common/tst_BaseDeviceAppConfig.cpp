/*
 * Checks a document that keeps one common board config beside a map of board configs keyed by
 * DeviceIndex. The slots cover defaults, the run state worked out from the enabled boards,
 * insertion and clean-up of map entries, equality and the JSON round trip. Each slot builds its
 * own documents, so none depends on what another left behind. board() makes the map entries and
 * runFlags() reads the run state back from a config.
 */
#include "MessageCapture.h"

#include <lib-common/BaseDeviceAppConfig.h>
#include <lib-common/ValueJson.h>

#include <QtTest>

#include <limits>

namespace {

// isRun() counts messages by this text, so a new wording of the warning has to be carried over
// here.
const QString mixWarning = QStringLiteral("Config has mix (running/stopped) devices");

// The index goes into the entry itself and is independent of the map key it is stored under, which
// lets removeInvalidEntries() build pairs that disagree. Only the run member is set; the two runEn
// values checked by runFlags() keep their defaults.
ModularDeviceConfig board(const DeviceIndex &index, bool enabled, bool run = false)
{
    ModularDeviceConfig config;
    config.index = index;
    config.enabled = enabled;
    config.run = run;
    return config;
}

// The run state is held in three places, one bool and two numbers, and all must agree. The numbers
// are compared with exactly 1 or 0, so a 2 fails for either expectation.
bool runFlags(const ModularDeviceConfig &c, bool expected)
{
    const int v = expected ? 1 : 0;
    return c.run == expected && c.kibCoreConfig.rcTrig.runEn == v && c.runEn == v;
}

} // namespace

class tst_BaseDeviceAppConfig : public QObject
{
    Q_OBJECT

private slots:
    void defaults()
    {
        const BaseDeviceAppConfig doc;
        QCOMPARE(doc.allowRemoteControl, true);
        QCOMPARE(doc.auxFlag1, true);
        QCOMPARE(doc.auxFlag2, true);
        QCOMPARE(doc.auxFlag3, true);
        QCOMPARE(doc.auxFlag4, false);
        QCOMPARE(doc.auxFlag5, true);
        QCOMPARE(doc.auxFlag6, true);
        QCOMPARE(doc.auxValue, quint32(33307));
        QCOMPARE(doc.auxFlag7 || doc.auxFlag8 || doc.auxFlag9 || doc.auxFlag10, false);
        QVERIFY(doc.deviceConfigs.isEmpty());
        QVERIFY(doc.commonConfig == ModularDeviceConfig());
        QVERIFY(doc == BaseDeviceAppConfig());
    }

    // The two lists are parallel: position i in both describes one board. isRun() loops over the
    // first and reads the second at the same position, so a row needs lists of equal length.
    void isRun_data()
    {
        QTest::addColumn<QList<bool>>("enabled");
        QTest::addColumn<QList<bool>>("run");
        QTest::addColumn<bool>("expected");
        QTest::addColumn<bool>("warns");
        QTest::newRow("empty") << QList<bool>{} << QList<bool>{} << false << false;
        QTest::newRow("none enabled, running") << QList<bool>{false} << QList<bool>{true} << false << false;
        QTest::newRow("all stopped") << QList<bool>{true, true} << QList<bool>{false, false} << false << false;
        QTest::newRow("all running") << QList<bool>{true, true} << QList<bool>{true, true} << true << false;
        // One running board among the enabled ones is enough for true; the stopped one only adds
        // the warning.
        QTest::newRow("mix") << QList<bool>{true, true} << QList<bool>{true, false} << true << true;
        // The single enabled board is stopped, so the result is false, and the disabled runner
        // does not count towards a mix either.
        QTest::newRow("disabled runner ignored") << QList<bool>{true, false} << QList<bool>{false, true} << false << false;
    }

    void isRun()
    {
        QFETCH(QList<bool>, enabled);
        QFETCH(QList<bool>, run);
        QFETCH(bool, warns);
        BaseDeviceAppConfig doc;
        for (int i = 0; i < enabled.size(); ++i) {
            const DeviceIndex index(0xD8, quint64(i + 1));
            doc.deviceConfigs.insert(index, board(index, enabled.at(i), run.at(i)));
        }
        MessageCapture capture;
        QTEST(doc.isRun(), "expected");
        QCOMPARE(capture.count(mixWarning), warns ? 1 : 0);
        // Without this the second count would include the first call's message, giving 2 in the
        // mix row.
        capture.clear();
        doc.isRun();
        QCOMPARE(capture.count(mixWarning), warns ? 1 : 0); // once per call
    }

    void removeInvalidEntries()
    {
        BaseDeviceAppConfig doc;
        const DeviceIndex a(0xD8, 1), b(0xD8, 2), c(0xD8, 3);
        // Key and stored index agree here, yet the entry must go: a default index is invalid even
        // when it matches.
        doc.deviceConfigs.insert(DeviceIndex(), board(DeviceIndex(), true));
        doc.deviceConfigs.insert(a, board(a, true));
        doc.deviceConfigs.insert(b, board(DeviceIndex(0xD8, 99), true)); // other serial
        doc.deviceConfigs.insert(DeviceIndex(0xD0, 3), board(c, true));  // other kind
        // A disabled board stays, since clean-up goes by the index and not by the enabled flag.
        doc.deviceConfigs.insert(c, board(c, false));
        doc.removeInvalidEntries();
        QCOMPARE(doc.deviceConfigs.keys(), (QList<DeviceIndex>{a, c}));
        QCOMPARE(doc.deviceConfigs.value(c).enabled, false);
    }

    // A missing index gets an entry copied from commonConfig, which is where the 77 comes from,
    // and the call returns a reference into the map.
    void findDeviceInsertsConsistentCopy()
    {
        BaseDeviceAppConfig doc;
        doc.commonConfig.ovikCoreConfig.latency = 77;
        const DeviceIndex index(0xD0, 42);
        ModularDeviceConfig &entry = doc.findDevice(index);
        QCOMPARE(doc.deviceConfigs.size(), 1);
        QCOMPARE(entry.ovikCoreConfig.latency, quint32(77));
        // The new entry carries its own key, so clean-up keeps it and its edits.
        QCOMPARE(entry.index, index);
        // The edit must reach the stored entry, and the next call must find that entry instead of
        // copying commonConfig over it: matchWin stays 13 while latency goes from 77 to 5.
        entry.ovikCoreConfig.matchWin = 13;
        doc.findDevice(index).ovikCoreConfig.latency = 5;
        QCOMPARE(doc.deviceConfigs.size(), 1);
        doc.removeInvalidEntries();
        QCOMPARE(doc.deviceConfigs.size(), 1);
        QCOMPARE(doc.deviceConfigs.value(index).ovikCoreConfig.matchWin, quint32(13));
        QCOMPARE(doc.deviceConfigs.value(index).ovikCoreConfig.latency, quint32(5));
    }

    void enabledMapKeepsDisabledBoards()
    {
        BaseDeviceAppConfig doc;
        const DeviceIndex a(0xD8, 1), b(0xD8, 2);
        doc.deviceConfigs.insert(a, board(a, true));
        doc.deviceConfigs.insert(b, board(b, false));
        const DeviceIndexEnabledMap map = doc.getDeviceIndexEnabledMap();
        QCOMPARE(map.size(), 2);
        QCOMPARE(map.value(b).enabled, false);
        QCOMPARE(map.value(b).index, b);
        // Both boards are in the map, but only the enabled one is in the set.
        QCOMPARE(map.getEnabled(), QSet<DeviceIndex>{a});
        QVERIFY(BaseDeviceAppConfig().getDeviceIndexEnabledMap().isEmpty());
    }

    void runFlagRule()
    {
        BaseDeviceAppConfig doc;
        const DeviceIndex a(0xD0, 1), b(0xD0, 2);
        doc.deviceConfigs.insert(a, board(a, true));
        doc.deviceConfigs.insert(b, board(b, false));
        const BaseDeviceAppConfig before = doc;
        doc.setRunFlags();
        // The common config is set to run although nothing enabled it; the boards follow their own
        // enabled flag, so b stays at 0.
        QVERIFY(runFlags(doc.commonConfig, true));
        QVERIFY(runFlags(doc.deviceConfigs[a], true));
        QVERIFY(runFlags(doc.deviceConfigs[b], false));
        QVERIFY(doc != before);
        QVERIFY(doc.isRun());
        doc.clearRunFlags();
        QVERIFY(runFlags(doc.commonConfig, false));
        QVERIFY(runFlags(doc.deviceConfigs[a], false));
        QVERIFY(runFlags(doc.deviceConfigs[b], false));
        QVERIFY(!doc.isRun());
    }

    void equality()
    {
        const DeviceIndex a(0xD8, 1), b(0xD8, 2);
        BaseDeviceAppConfig first, second;
        first.deviceConfigs.insert(a, board(a, true));
        first.deviceConfigs.insert(b, board(b, false));
        second.deviceConfigs.insert(b, board(b, false));
        second.deviceConfigs.insert(a, board(a, true));
        // The entries went in in opposite orders, which must not matter to equality.
        QVERIFY(first == second);

        BaseDeviceAppConfig other = first;
        other.auxValue = 1;
        QVERIFY(first != other);

        other = first;
        other.deviceConfigs[a].run = true;
        QVERIFY(first != other);

        other = first;
        other.commonConfig.auxText = QStringLiteral("x");
        QVERIFY(first != other);

        // Same size, other keys.
        other = first;
        // The value stored under c is still the one made for b, so the key alone differs and a
        // comparison of sizes and values would miss it.
        other.deviceConfigs.remove(b);
        const DeviceIndex c(0xD8, 3);
        other.deviceConfigs.insert(c, board(b, false));
        QVERIFY(first != other);
    }

    // NaN is unequal to itself, but Qt's implicitly shared containers may report equality at once
    // when both sides point to the same data. The document's comparison has to look at the
    // elements to give the answer expected here.
    void nanInsideSharedMapIsUnequalToItsCopy()
    {
        BaseDeviceAppConfig doc;
        const DeviceIndex a(0xD8, 1);
        ModularDeviceConfig config = board(a, true);
        config.calResult.thrOffsets.insert(0, std::numeric_limits<double>::quiet_NaN());
        doc.deviceConfigs.insert(a, config);
        const BaseDeviceAppConfig copy = doc; // shares the board map's data
        QVERIFY(!(doc == copy));
    }

    void jsonRoundTrip()
    {
        BaseDeviceAppConfig doc;
        doc.allowRemoteControl = false;
        doc.auxFlag4 = true;
        // Above 2147483647, the largest signed 32-bit number, so a detour through int would not
        // bring it back.
        doc.auxValue = 4000000000u;
        // A double holds every whole number exactly only up to 2^53. This serial is 2^64 - 1 and
        // would be rounded if written as a plain double.
        const DeviceIndex a(0xD0, 0xFFFFFFFFFFFFFFFFull);
        ModularDeviceConfig &entry = doc.findDevice(a);
        entry.enabled = true;
        entry.ovikCoreConfig.latency = 123;
        // JSON has no literal for infinity, so the value needs another form that reads back with
        // its sign.
        entry.auxReal1 = -std::numeric_limits<double>::infinity();
        // Bits 63 and 0 are set; rounding to a double would lose bit 0.
        entry.trigCtrlStatConfig.chTrigEnMask = 0x8000000000000001ull;
        doc.commonConfig.auxText = QStringLiteral("quote \" and / slash");

        const QJsonValue json = qem::json::toJson(doc);
        BaseDeviceAppConfig back;
        QString error;
        QVERIFY2(qem::json::fromJson(json, back, &error), qPrintable(error));
        QVERIFY(back == doc);
    }

    void jsonRefusesBadValues_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("wrong kind") << QByteArray(R"({"auxValue":"x"})");
        // 4294967296 is 2^32, one more than a quint32 can hold.
        QTest::newRow("out of range") << QByteArray(R"({"auxValue":4294967296})");
        QTest::newRow("negative unsigned") << QByteArray(R"({"auxValue":-1})");
        QTest::newRow("fraction") << QByteArray(R"({"auxValue":1.5})");
        QTest::newRow("bool as number") << QByteArray(R"({"allowRemoteControl":1})");
        QTest::newRow("board map not pairs") << QByteArray(R"({"deviceConfigs":{"a":1}})");
    }

    void jsonRefusesBadValues()
    {
        QFETCH(QByteArray, text);
        BaseDeviceAppConfig doc;
        QString error;
        // Malformed text would parse to a null document whose object() is empty, so a new row must
        // be valid JSON to test the value it is named for.
        QVERIFY(!qem::json::fromJson(QJsonDocument::fromJson(text).object(), doc, &error));
        QVERIFY(!error.isEmpty());
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_BaseDeviceAppConfig)
#include "tst_BaseDeviceAppConfig.moc"
