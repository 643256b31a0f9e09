// Sharing the unchanged data of a new document with the one it replaces: what is shared, what must
// not be (a change, a NaN, a negative zero), that no value changes and that the equality it
// reports is the one operator== gives; and that the blocks known free of NaN never hide a NaN or a
// change made through a copy.

#include <lib-common/BaseDeviceAppConfig.h>
#include <lib-common/ValueSharing.h>

#include <QtTest>

#include <cstring>
#include <functional>
#include <limits>

namespace {

constexpr int boards = 3;
constexpr int channels = 4;
const double notANumber = std::numeric_limits<double>::quiet_NaN();

DeviceIndex board(int n)
{
    return DeviceIndex(0xD3, 0x100 + n);
}

// Built afresh on every call: two documents share no data.
BaseDeviceAppConfig document()
{
    BaseDeviceAppConfig doc;
    for (int b = 0; b < boards; ++b) {
        ModularDeviceConfig &entry = doc.findDevice(board(b));
        entry.enabled = true;
        CalResult &cal = entry.calResult;
        cal.index = board(b);
        cal.nCh = channels;
        cal.temps.insert(QStringLiteral("fpga"), 40.0 + b);
        for (int ch = 0; ch < channels; ++ch) {
            BaselineStats s;
            s.mean = 100.0 + ch + b;
            s.rms = 1.25;
            cal.baseline.insert(ch, s);
            cal.thrOffsets.insert(ch, 0.5 * ch);
        }
        entry.adcBaselineOffsets = QVector<short>(channels, short(-100 - b));
        entry.auxText = QStringLiteral("board %1").arg(b);
    }
    return doc;
}

ModularDeviceConfig &middle(BaseDeviceAppConfig &doc)
{
    return doc.deviceConfigs[board(1)];
}

// Whether the board's containers all share the data of the same board in `other`.
bool boardShared(const BaseDeviceAppConfig &doc, const BaseDeviceAppConfig &other, int b)
{
    const ModularDeviceConfig &x = doc.deviceConfigs[board(b)];
    const ModularDeviceConfig &y = other.deviceConfigs[board(b)];
    return x.calResult.baseline.channels.isSharedWith(y.calResult.baseline.channels)
           && x.calResult.thrOffsets.isSharedWith(y.calResult.thrOffsets)
           && x.calResult.temps.isSharedWith(y.calResult.temps)
           && x.adcBaselineOffsets.isSharedWith(y.adcBaselineOffsets) && x.auxText.isSharedWith(y.auxText);
}

// Every double of the document, in member order, as bits: equal lists mean the same values.
QVector<quint64> doubleBits(const BaseDeviceAppConfig &doc)
{
    QVector<quint64> bits;
    auto add = [&](double v) {
        quint64 b;
        std::memcpy(&b, &v, sizeof b);
        bits << b;
    };
    for (const ModularDeviceConfig &c : doc.deviceConfigs) {
        for (const BaselineStats &s : c.calResult.baseline)
            for (double v : {s.auxReal1, s.auxReal2, s.mean, s.rms, s.auxReal3})
                add(v);
        for (double v : c.calResult.thrOffsets)
            add(v);
        for (double v : c.calResult.temps)
            add(v);
        add(c.auxReal1);
    }
    return bits;
}

// The same values: bit for bit where the documents hold no NaN, else the doubles bit for bit and
// everything else equal.
bool sameValues(const BaseDeviceAppConfig &a, const BaseDeviceAppConfig &b)
{
    if (qem::valueEqual(b, b))
        return qem::valueIdentical(a, b);
    BaseDeviceAppConfig x = a, y = b;
    for (BaseDeviceAppConfig *d : {&x, &y})
        for (ModularDeviceConfig &c : d->deviceConfigs)
            c.calResult = CalResult();
    return doubleBits(a) == doubleBits(b) && qem::valueIdentical(x, y);
}

using Edit = std::function<void(BaseDeviceAppConfig &)>;

} // namespace

Q_DECLARE_METATYPE(Edit)

class TestValueSharing : public QObject
{
    Q_OBJECT

private slots:
    void sharesWhatIsIdentical_data()
    {
        // What is done to both documents, then to the new one only; which boards end up shared.
        QTest::addColumn<Edit>("both");
        QTest::addColumn<Edit>("next");
        QTest::addColumn<QVector<bool>>("shared");
        const Edit none = [](BaseDeviceAppConfig &) {};
        QTest::newRow("nothing changed") << none << none << QVector<bool>{true, true, true};
        QTest::newRow("a program-wide flag") << none << Edit([](BaseDeviceAppConfig &d) { d.auxFlag4 = !d.auxFlag4; })
                                 << QVector<bool>{true, true, true};
        QTest::newRow("middle board, one offset")
            << none << Edit([](BaseDeviceAppConfig &d) { middle(d).calResult.thrOffsets[2] = 7.5; })
            << QVector<bool>{true, false, true};
        QTest::newRow("middle board, NaN in both")
            << Edit([](BaseDeviceAppConfig &d) { middle(d).calResult.baseline[1].rms = notANumber; }) << none
            << QVector<bool>{true, false, true};
        QTest::newRow("middle board, NaN in the new one")
            << none << Edit([](BaseDeviceAppConfig &d) { middle(d).calResult.thrOffsets[0] = notANumber; })
            << QVector<bool>{true, false, true};
        QTest::newRow("middle board, negative zero in the new one")
            << Edit([](BaseDeviceAppConfig &d) { middle(d).calResult.thrOffsets[0] = 0.0; })
            << Edit([](BaseDeviceAppConfig &d) { middle(d).calResult.thrOffsets[0] = -0.0; })
            << QVector<bool>{true, false, true};
        QTest::newRow("middle board, its text")
            << none << Edit([](BaseDeviceAppConfig &d) { middle(d).auxText += QLatin1Char('x'); })
            << QVector<bool>{true, false, true};
        QTest::newRow("a board added")
            << none << Edit([](BaseDeviceAppConfig &d) { d.findDevice(DeviceIndex(0xD3, 0x1FF)).enabled = true; })
            << QVector<bool>{true, true, true};
        QTest::newRow("the first board removed")
            << none << Edit([](BaseDeviceAppConfig &d) { d.deviceConfigs.remove(board(0)); })
            << QVector<bool>{false, true, true};
    }

    void sharesWhatIsIdentical()
    {
        QFETCH(Edit, both);
        QFETCH(Edit, next);
        QFETCH(QVector<bool>, shared);
        BaseDeviceAppConfig previous = document();
        both(previous);
        BaseDeviceAppConfig incoming = document();
        both(incoming);
        next(incoming);
        const BaseDeviceAppConfig sent = incoming; // keeps the data the sender built
        const bool equal = incoming == previous;

        qem::KnownSelfEqual known;
        QCOMPARE(qem::shareUnchangedData(incoming, previous, known), equal);
        QVERIFY(sameValues(incoming, sent));
        for (int b = 0; b < boards; ++b)
            if (sent.deviceConfigs.contains(board(b)))
                QCOMPARE(boardShared(incoming, previous, b), shared.at(b));
    }

    void wholeBoardMapSharedWhenEveryBoardIs()
    {
        BaseDeviceAppConfig previous = document();
        BaseDeviceAppConfig incoming = document();
        incoming.auxValue += 1;
        qem::KnownSelfEqual known;
        QVERIFY(!qem::shareUnchangedData(incoming, previous, known));
        QVERIFY(incoming.deviceConfigs.isSharedWith(previous.deviceConfigs));
        QCOMPARE(incoming.auxValue, previous.auxValue + 1);
    }

    void knownBlocksHideNoNaNAndNoChange()
    {
        BaseDeviceAppConfig previous = document();
        middle(previous).calResult.baseline[2].mean = notANumber;
        BaseDeviceAppConfig incoming = document();
        middle(incoming).calResult.baseline[2].mean = notANumber;
        incoming.auxFlag1 = !incoming.auxFlag1;
        qem::KnownSelfEqual known;
        QVERIFY(!qem::shareUnchangedData(incoming, previous, known));
        QVERIFY(known.size() > 0);

        const qem::SelfEqualScope scope(known);
        BaseDeviceAppConfig held = incoming;
        QVERIFY(!(held == incoming)); // the NaN of the middle board is walked, and found
        middle(held).calResult.baseline[2].mean = 1;
        middle(incoming).calResult.baseline[2].mean = 1;
        QVERIFY(held == incoming); // the other boards' data, known free of NaN, is not walked

        // A change through one copy detaches it from the known block.
        held.deviceConfigs[board(0)].calResult.thrOffsets[1] = notANumber;
        QVERIFY(!(held == incoming));
        held.deviceConfigs[board(0)].calResult.thrOffsets[1] = 0.5;
        QVERIFY(held == incoming);
        held.deviceConfigs[board(2)].calResult.baseline[0].rms = 2;
        QVERIFY(!(held == incoming));
    }

    void knownBlocksOutliveTheirDocuments()
    {
        qem::KnownSelfEqual known;
        {
            BaseDeviceAppConfig previous = document();
            BaseDeviceAppConfig incoming = document();
            incoming.auxFlag1 = !incoming.auxFlag1;
            QVERIFY(!qem::shareUnchangedData(incoming, previous, known));
        }
        // Documents built after those are gone, where their blocks were, hold NaN everywhere.
        const qem::SelfEqualScope scope(known);
        for (int round = 0; round < 4; ++round) {
            BaseDeviceAppConfig doc = document();
            for (ModularDeviceConfig &c : doc.deviceConfigs) {
                for (auto it = c.calResult.thrOffsets.begin(); it != c.calResult.thrOffsets.end(); ++it)
                    *it = notANumber;
                c.calResult.temps[QStringLiteral("fpga")] = notANumber;
            }
            const BaseDeviceAppConfig copy = doc;
            QVERIFY(!(copy == doc));
        }
    }
};

QTEST_GUILESS_MAIN(TestValueSharing)
#include "tst_ValueSharing.moc"
