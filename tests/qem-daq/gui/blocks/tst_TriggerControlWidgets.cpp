// The spill and RC-trigger widgets of the trigger/readout controllers: a received block is shown
// without echo, every operator change goes out whole, the run enable is kept as received, and the
// spill status is shown.

#include <qem-daq/gui/blocks/RcTrigControlWidget.h>
#include <qem-daq/gui/blocks/SpillControlWidget.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLocale>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>

// Each test hands a widget a whole config or status block, then checks the editors or labels found
// below it. For the two config widgets a spy must stay empty after the setter and then receive a
// complete block per edit, equal to the received one but for the edited fields. The status goes
// one way, from block to label text.
class tst_TriggerControlWidgets : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before the tests. The comma in "12,345" comes from this locale, so it must be the
    // default before a widget is made.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void spillSettings();
    void spillStatus();
    void rcTrigger();
};

void tst_TriggerControlWidgets::spillSettings()
{
    SpillControlWidget w;
    QSignalSpy edits(&w, &SpillControlWidget::spillCfgChanged);
    SpillConfig received;
    received.auxValue7 = 9000;
    received.auxValue3 = 1500;
    received.auxFlag = 1;
    w.setSpillCfg(received);
    QCOMPARE(edits.size(), 0);
    QCOMPARE(w.findChild<QSpinBox *>("spinBoxCycle")->value(), 9000);
    QCOMPARE(w.findChild<QComboBox *>("comboBoxSource")->currentIndex(), 1);
    w.findChild<QSpinBox *>("spinBoxPreSpill")->setValue(700);
    QCOMPARE(edits.size(), 1);
    // Comparing the whole block, not the one field, proves that an edit also sends back unchanged
    // what the test never touched.
    SpillConfig expected = received;
    expected.auxValue5 = 700;
    QCOMPARE(edits[0][0].value<SpillConfig>(), expected);
    w.findChild<QComboBox *>("comboBoxSource")->setCurrentIndex(0);
    QCOMPARE(edits.last().at(0).value<SpillConfig>().auxFlag, quint8(0));
}

void tst_TriggerControlWidgets::spillStatus()
{
    SpillControlWidget w;
    // The labels are collected once, so the later checks need the widget to rewrite its labels,
    // not to replace them.
    const QList<QLabel *> labels = w.findChildren<QLabel *>();
    const auto shows = [&](const QString &text) {
        for (QLabel *l : labels)
            if (l->text() == text)
                return true;
        return false;
    };
    QVERIFY(shows("-"));
    SpillStatus s;
    s.count = 12345;
    s.flags = SpillStatus::InSpill;
    s.curSpillTimeMs = 250;
    s.lastSpillTaiCode = TaiTime{1800000006, 8}.toTimeCode();
    w.setSpillStatus(s);
    QVERIFY(shows("12,345"));
    QVERIFY(shows("In spill (4)"));
    QVERIFY(shows("250 ms"));
    // 8 nanoseconds appear as nine decimals, .000000008; dropping the leading zeros would read as
    // 0.8 s.
    QVERIFY(shows("1800000006.000000008"));
    w.setSpillStatus(std::nullopt);
    QVERIFY(!shows("12,345"));
}

void tst_TriggerControlWidgets::rcTrigger()
{
    RcTrigControlWidget w;
    QSignalSpy edits(&w, &RcTrigControlWidget::rcTrigCfgChanged);
    RcTrigConfig received;
    received.runEn = 0; // the run's, kept as it came
    received.auxReal1 = 2500;
    received.auxWord1 = 1;
    w.setRcTrigCfg(received);
    QCOMPARE(edits.size(), 0);
    QCOMPARE(w.findChild<QComboBox *>("comboBoxMode")->currentIndex(), 1);
    QCOMPARE(w.findChild<QDoubleSpinBox *>("spinBoxRateInSpill")->value(), 2500.0);
    w.findChild<QDoubleSpinBox *>("spinBoxRateOutOfSpill")->setValue(5.5);
    // setChecked emits just on a change, so the second signal needs the default auxWord2 to have
    // left the box checked.
    w.findChild<QCheckBox *>("checkBoxRcTrig")->setChecked(false);
    QCOMPARE(edits.size(), 2);
    RcTrigConfig expected = received;
    expected.auxReal3 = 5.5;
    expected.auxWord2 = 0;
    // The last block must hold both edits, 5.5 and 0: the second edit starts from the result of
    // the first.
    QCOMPARE(edits.last().at(0).value<RcTrigConfig>(), expected);
}

QTEST_MAIN(tst_TriggerControlWidgets)
#include "tst_TriggerControlWidgets.moc"
