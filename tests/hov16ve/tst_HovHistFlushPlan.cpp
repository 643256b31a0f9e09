// When the histogram publisher publishes which board: never twice within a second, the newest
// set only, and the next flush timed for the board that becomes due.

#include "HovHistFlushPlan.h"

#include <QtTest>

namespace {

using Entries = QVector<HovHistFlushEntry>;
using Positions = QVector<int>;

// Without an argument the board has no last publication, which the plan takes as due at once. A
// number is the time of the last one, on the same millisecond clock as now.
HovHistFlushEntry waiting(std::optional<qint64> lastPublished = std::nullopt)
{
    HovHistFlushEntry entry;
    entry.waiting = true;
    entry.lastPublished = lastPublished;
    return entry;
}

// The waiting flag keeps its default, and the rows with idle boards rely on that default being
// false.
HovHistFlushEntry idle(std::optional<qint64> lastPublished)
{
    HovHistFlushEntry entry;
    entry.lastPublished = lastPublished;
    return entry;
}

} // namespace

// The declaration lets the entry vector travel through a QVariant as a test column. It specialises
// a Qt template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Entries)

class tst_HovHistFlushPlan : public QObject
{
    Q_OBJECT

private slots:
    void plan_data();
    void plan();
};

void tst_HovHistFlushPlan::plan_data()
{
    QTest::addColumn<Entries>("entries");
    QTest::addColumn<qint64>("now");
    QTest::addColumn<Positions>("published");
    QTest::addColumn<qint64>("nextFlush"); // -1: none

    QTest::newRow("nothing known") << Entries() << qint64(0) << Positions() << qint64(-1);
    QTest::newRow("first histograms go at once") << Entries{waiting()} << qint64(5) << Positions{0} << qint64(-1);
    QTest::newRow("nothing waiting") << Entries{idle(0), idle(std::nullopt)} << qint64(200) << Positions() << qint64(-1);
    // The expected time is absolute, not a delay: 0 + 1000 = 1000, although only 700 ms are left
    // at 300.
    QTest::newRow("published 300 ms ago: waits for 1000") << Entries{waiting(0)} << qint64(300) << Positions() << qint64(1000);
    QTest::newRow("999 ms is too early") << Entries{waiting(0)} << qint64(999) << Positions() << qint64(1000);
    QTest::newRow("1000 ms is due") << Entries{waiting(0)} << qint64(1000) << Positions{0} << qint64(-1);
    // The next flush is the latest due time among the waiting boards, so that they go together:
    // max(0 + 1000, 500 + 1000) = 1500. A waits 500 ms beyond its own due time.
    QTest::newRow("A at 0, B at 500, flush at 600: both wait for 1500")
        << Entries{waiting(0), waiting(500)} << qint64(600) << Positions() << qint64(1500);
    QTest::newRow("at 1500 both go") << Entries{waiting(0), waiting(500)} << qint64(1500) << Positions{0, 1} << qint64(-1);
    QTest::newRow("A due, B not") << Entries{waiting(0), waiting(500)} << qint64(1200) << Positions{0} << qint64(1500);
    // Counting the idle board would give 500 + 1000 = 1500; the waiting one alone gives 100 + 1000
    // = 1100.
    QTest::newRow("an idle board sets no time")
        << Entries{idle(500), waiting(100)} << qint64(600) << Positions() << qint64(1100);
    QTest::newRow("new board beside a waiting one")
        << Entries{waiting(400), waiting()} << qint64(600) << Positions{1} << qint64(1400);
    QTest::newRow("in board order") << Entries{waiting(), waiting(-5000), waiting()} << qint64(0) << Positions{0, 1, 2}
                                    << qint64(-1);
}

void tst_HovHistFlushPlan::plan()
{
    QFETCH(Entries, entries);
    QFETCH(qint64, now);
    QFETCH(Positions, published);
    QFETCH(qint64, nextFlush);
    const HovHistFlushPlan plan = planHovHistFlush(entries, now);
    QCOMPARE(plan.publish, published);
    // A missing time becomes -1, which no row uses as a real flush time.
    QCOMPARE(plan.nextFlush.value_or(-1), nextFlush);
}

QTEST_GUILESS_MAIN(tst_HovHistFlushPlan)
#include "tst_HovHistFlushPlan.moc"
