// The calibration-trigger box: every change announced with the held settings, the time labels
// (with the largest periods and offsets), the limits of its spin boxes.

#include "GuiShots.h"
#include "gui/CalibrationTriggerWidget.h"

#include <QCheckBox>
#include <QLabel>
#include <QLocale>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>

// Drives the calibration-trigger box through its own spin boxes and check box, and compares the
// emitted settings, the held config and the two time labels after each edit. Each test builds its
// own widget, so only the default locale set at the start is shared. The spies are connected after
// any preparatory edit, because the tests count signals exactly.
class tst_CalibrationTriggerWidget : public QObject
{
    Q_OBJECT
private slots:
    // The expected label texts contain grouping commas, so the locale is pinned instead of taken
    // from the machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void initialState();
    void edits_data();
    void edits();
    void limits();
};

void tst_CalibrationTriggerWidget::initialState()
{
    CalibrationTriggerWidget w;
    QCOMPARE(w.title(), QStringLiteral("Calibration trigger"));
    QCOMPARE(w.labelPeriodUs->text(), QStringLiteral("-"));
    QCOMPARE(w.labelOffsetUs->text(), QStringLiteral("-"));
    QCOMPARE(*w.config, CalibrationTriggerConfig());
    QCOMPARE(w.objectName(), QStringLiteral("CalibrationTriggerWidget"));
    // Toggling announces the settings and leaves the labels.
    QSignalSpy updated(&w, &CalibrationTriggerWidget::cfgUpdated);
    // Only the enable flag changes here, so the labels keep the dash they show until a period or
    // offset is edited.
    w.checkBoxEn->setChecked(true);
    QCOMPARE(updated.size(), 1);
    QVERIFY(updated[0][0].value<CalibrationTriggerConfig>().enabled);
    QCOMPARE(w.labelPeriodUs->text(), QStringLiteral("-"));
}

void tst_CalibrationTriggerWidget::edits_data()
{
    QTest::addColumn<int>("period");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("periodText");
    QTest::addColumn<QString>("offsetText");
    // One tick is 8 ns: 125 ticks are 1000 ns, shown as 1us.
    QTest::newRow("smallest period") << 125 << 1 << "1us" << "8ns";
    QTest::newRow("one ms") << 125000 << 250 << "1ms" << "2us";
    // 536870912 * 8 is 2^32, one more than 32 bits hold, so this row fails if the product is
    // computed in 32 bits.
    QTest::newRow("2^29 ticks") << 536870912 << 536870911 << "4,294,967,296ns" << "4,294,967,288ns";
    QTest::newRow("largest") << 2147483647 << 2147483647 << "17,179,869,176ns" << "17,179,869,176ns";
}

void tst_CalibrationTriggerWidget::edits()
{
    QFETCH(int, period);
    QFETCH(int, offset);
    QFETCH(QString, periodText);
    QFETCH(QString, offsetText);
    CalibrationTriggerWidget w;
    w.spinBoxPeriod->setValue(126); // away from its minimum, so that every value below is a change
    QSignalSpy updated(&w, &CalibrationTriggerWidget::cfgUpdated);
    w.spinBoxPeriod->setValue(period);
    w.spinBoxOffset->setValue(offset);
    w.spinBoxCount->setValue(7);
    // One signal for each of the three edits; a value equal to the current one would emit nothing
    // and break the count.
    QCOMPARE(updated.size(), 3);
    const CalibrationTriggerConfig last = updated.last().at(0).value<CalibrationTriggerConfig>();
    QCOMPARE(last.period, quint32(period));
    QCOMPARE(last.offset, quint32(offset));
    QCOMPARE(last.count, quint16(7));
    QCOMPARE(w.labelPeriodUs->text(), periodText);
    QCOMPARE(w.labelOffsetUs->text(), offsetText);
    if (QTest::currentDataTag() == QByteArray("one ms")) {
        w.checkBoxEn->setChecked(true);
        w.show();
        QVERIFY(saveShot(&w, "calibration-trigger"));
    }
}

void tst_CalibrationTriggerWidget::limits()
{
    CalibrationTriggerWidget w;
    w.spinBoxPeriod->setValue(1);
    QCOMPARE(w.spinBoxPeriod->value(), 125);
    QCOMPARE(w.spinBoxCount->maximum(), 65535);
    // The box clamps to 65535 before the value is narrowed; a plain cut to 16 bits would give
    // 4464.
    w.spinBoxCount->setValue(70000);
    QCOMPARE(w.config->count, quint16(65535));
    QCOMPARE(w.spinBoxOffset->minimum(), 0);
    QVERIFY(w.spinBoxPeriod->isGroupSeparatorShown());
}

QTEST_MAIN(tst_CalibrationTriggerWidget)
#include "tst_CalibrationTriggerWidget.moc"
