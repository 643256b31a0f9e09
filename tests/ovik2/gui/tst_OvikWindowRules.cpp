// The main window's rules: timing warnings, their colours, the spin-box maxima, when editing is
// allowed and the stop event number of a finished run.

#include "gui/OvikWindowRules.h"

#include <QtTest>

using namespace OvikWindowRules;

// Each rule has a pair of slots: Qt Test calls the one ending in _data to fill a table, then the
// test slot once per row. QFETCH finds a column by name and type, so a changed addColumn needs the
// same change in its QFETCH.
class TestOvikWindowRules : public QObject
{
    Q_OBJECT

private slots:
    void warnings_data();
    void warnings();
    void colours_data();
    void colours();
    void matchWinMaximum_data();
    void matchWinMaximum();
    void spinMaxima_data();
    void spinMaxima();
    void editable_data();
    void editable();
    void stopEventNumber_data();
    void stopEventNumber();
};

// zsWindow holds the zs text alone, while matchWinList can hold both texts. The lists are compared
// element by element, so the zs text has to come first there.
void TestOvikWindowRules::warnings_data()
{
    QTest::addColumn<quint32>("zsMode");
    QTest::addColumn<quint32>("matchWin");
    QTest::addColumn<quint32>("win");
    QTest::addColumn<quint32>("latency");
    QTest::addColumn<QStringList>("zsWindow");
    QTest::addColumn<QStringList>("matchWinList");

    const QStringList none;
    const QStringList zs{zsWindowWarning};
    const QStringList late{matchWinWarning};
    const QStringList both{zsWindowWarning, matchWinWarning};
    QTest::newRow("zs off never warns of the windows") << 0u << 600u << 900u << 800u << none << none;
    // With zsMode not 0, the sum matchWin * 3 + win decides: 2010 warns and 2009 in the next row
    // does not, which pins the limit to one unit. The warning is expected in both lists although
    // 600 is below the latency of 800.
    QTest::newRow("zs analog, 600*3+210 = 2010") << 1u << 600u << 210u << 800u << zs << zs;
    QTest::newRow("zs digital, 600*3+209 = 2009") << 2u << 600u << 209u << 800u << none << none;
    QTest::newRow("match window above latency") << 0u << 9u << 8u << 8u << none << late;
    QTest::newRow("match window equal to latency") << 0u << 8u << 8u << 8u << none << none;
    QTest::newRow("both") << 1u << 670u << 625u << 8u << zs << both;
    // Signed comparison: a latency stored as its two's complement counts as negative.
    QTest::newRow("negative latency") << 0u << 1u << 8u << quint32(-4) << none << late;
}

void TestOvikWindowRules::warnings()
{
    QFETCH(quint32, zsMode);
    QFETCH(quint32, matchWin);
    QFETCH(quint32, win);
    QFETCH(quint32, latency);
    QFETCH(QStringList, zsWindow);
    QFETCH(QStringList, matchWinList);
    OvikCoreConfig core;
    core.matchWin = matchWin;
    core.latency = latency;
    WaveRecConfig waveRec;
    waveRec.zsMode = zsMode;
    waveRec.win = win;
    // Qualified because the test slot of the same name hides the function that the using directive
    // brings in.
    const Warnings result = OvikWindowRules::warnings(core, waveRec);
    QCOMPARE(result.zsWindow, zsWindow);
    QCOMPARE(result.matchWin, matchWinList);
}

void TestOvikWindowRules::colours_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("warned");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("enabled, warned") << true << true << QColor(0xFF8800);
    // A default-constructed QColor is invalid and does not compare equal to black, so this row
    // expects no colour at all.
    QTest::newRow("enabled, fine") << true << false << QColor();
    QTest::newRow("disabled, warned") << false << true << QColor(0xFFCC44);
    QTest::newRow("disabled, fine") << false << false << QColor(0xBFBFBF);
}

void TestOvikWindowRules::colours()
{
    QFETCH(bool, enabled);
    QFETCH(bool, warned);
    QFETCH(QColor, colour);
    QCOMPARE(warningColour(enabled, warned), colour);
}

// With limit set, the expected maximum is the smaller of the latency and 670: 100 stays 100, while
// 800 is cut to 670. Without it the latency has no influence.
void TestOvikWindowRules::matchWinMaximum_data()
{
    QTest::addColumn<quint32>("latency");
    QTest::addColumn<bool>("limit");
    QTest::addColumn<int>("maximum");
    QTest::newRow("limited by latency 100") << 100u << true << 100;
    QTest::newRow("limited, latency 800") << 800u << true << 670;
    QTest::newRow("unlimited, latency 100") << 100u << false << 670;
    QTest::newRow("unlimited, latency 800") << 800u << false << 670;
}

void TestOvikWindowRules::matchWinMaximum()
{
    QFETCH(quint32, latency);
    QFETCH(bool, limit);
    QFETCH(int, maximum);
    QCOMPARE(matchWinMaximumFor(latency, limit), maximum);
}

// A reported count gives samples / 3 for latency and samples / 2 for adcWin in integer division:
// 2001 gives 667 and 1000. A count of 0 selects the fixed pair 2048 and 625, while 1 is taken as a
// real count and rounds down to 0 twice.
void TestOvikWindowRules::spinMaxima_data()
{
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("latency");
    QTest::addColumn<int>("adcWin");
    QTest::newRow("2001 samples") << 2001 << 667 << 1000;
    QTest::newRow("none reported") << 0 << 2048 << 625;
    QTest::newRow("1 sample") << 1 << 0 << 0;
}

void TestOvikWindowRules::spinMaxima()
{
    QFETCH(int, samples);
    QFETCH(int, latency);
    QFETCH(int, adcWin);
    const SpinMaxima maxima = spinMaximaFor(samples);
    QCOMPARE(maxima.latency, latency);
    QCOMPARE(maxima.adcWin, adcWin);
}

void TestOvikWindowRules::editable_data()
{
    QTest::addColumn<FsmState>("state");
    QTest::addColumn<bool>("anyState");
    QTest::addColumn<bool>("editable");
    QTest::addColumn<bool>("boardControls");
    const QList<FsmState> states{FsmState::NotReady, FsmState::Error,    FsmState::Ready,
                                 FsmState::Preparing, FsmState::Starting, FsmState::Running,
                                 FsmState::Stopping,  FsmState::Calibrating, FsmState::AdcSerDesCalibrating};
    // Nine states times two flags give 18 rows. A state that is not in the list goes untested, so
    // a new FsmState has to be added by hand.
    for (FsmState state : states) {
        const bool base = state == FsmState::Error || state == FsmState::Ready;
        for (bool anyState : {false, true}) {
            // The override opens every listed state but Calibrating. Board controls follow base
            // alone: in Running with the override set, editing is allowed and the board controls
            // stay off.
            const bool editable = base || (anyState && state != FsmState::Calibrating);
            QTest::addRow("%s%s", qPrintable(fsmStateToString(state)), anyState ? " edit-any-state" : "")
                << state << anyState << editable << base;
        }
    }
}

void TestOvikWindowRules::editable()
{
    QFETCH(FsmState, state);
    QFETCH(bool, anyState);
    QFETCH(bool, editable);
    QFETCH(bool, boardControls);
    QCOMPARE(isEditable(state, anyState), editable);
    QCOMPARE(areBoardControlsEnabled(state), boardControls);
}

// A number is expected only for a connected device with a finished run and an event number that is
// not 0 in its low 32 bits. Where expected is false, stopEvNum is a filler that is not compared.
void TestOvikWindowRules::stopEventNumber_data()
{
    QTest::addColumn<bool>("connected");
    QTest::addColumn<bool>("finished");
    QTest::addColumn<bool>("haveEvNum");
    QTest::addColumn<quint64>("evNum");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<uint>("stopEvNum");
    QTest::newRow("finished run") << true << true << true << quint64(1000) << true << 999u;
    // The low 32 bits of 5 * 2^32 + 7 are 7, and one less is 6. The + binds tighter than the
    // streaming <<, so the sum goes in as one value.
    QTest::newRow("32-bit value of a wide number") << true << true << true << (quint64(5) << 32) + 7 << true << 6u;
    QTest::newRow("no event counted: nothing (0 - 1 would wrap)") << true << true << true << quint64(0) << false << 0u;
    QTest::newRow("wide number whose 32-bit value is 0") << true << true << true << (quint64(1) << 32) << false << 0u;
    QTest::newRow("run not finished") << true << false << true << quint64(10) << false << 0u;
    QTest::newRow("disconnected") << false << true << true << quint64(10) << false << 0u;
    QTest::newRow("no event number") << true << true << false << quint64(10) << false << 0u;
}

void TestOvikWindowRules::stopEventNumber()
{
    QFETCH(bool, connected);
    QFETCH(bool, finished);
    QFETCH(bool, haveEvNum);
    QFETCH(quint64, evNum);
    QFETCH(bool, expected);
    QFETCH(uint, stopEvNum);
    ModularDeviceStatus status;
    status.connected = connected;
    RunStatistic statistic;
    statistic.state = finished ? RunStatistic::RunFinished : 0u;
    status.runStatistic = statistic;
    if (haveEvNum) {
        EvNumStatus ev;
        ev.evNum = evNum;
        status.evNumStatus = ev;
    }
    const std::optional<uint> result = OvikWindowRules::stopEventNumber(status);
    // A failing QCOMPARE leaves the slot, so the optional is dereferenced below only when it holds
    // a value.
    QCOMPARE(result.has_value(), expected);
    if (expected)
        QCOMPARE(*result, stopEvNum);
}

QTEST_APPLESS_MAIN(TestOvikWindowRules)
#include "tst_OvikWindowRules.moc"
