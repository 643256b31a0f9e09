// The stream form of the current board: its controls refreshed from the configuration without
// emitting, its edits published whole, and one monitor check box per count-enable input, removed
// safely even while its own toggle is being handled.

#include "HovGuiFixture.h"
#include "Screenshot.h"
#include "gui/HovStreamCfgForm.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSignalSpy>
#include <QSpinBox>
#include <qem-daq/gui/common/HeldValueSpinBox.h>
#include <QtTest>

using namespace hovgui;

// Drives the stream form by itself, with configurations handed in directly, and judges it by what
// it emits through configChanged. The form tests build their own Fixture, whose showBoard sets a
// configuration and then the current board; without a current board, edits are not published. The
// spy's count separates refresh from edit: it stays at 0 while controls are filled and rises by
// one for a change the form accepts, and lastStream unpacks the newest emission. The last tests
// follow the monitor boxes as inputs come and go, even from inside a box's own signal.
class tst_HovStreamCfgForm : public QObject
{
    Q_OBJECT

private:
    struct Fixture
    {
        HovStreamCfgForm form;
        // Declared after form because it takes the form's address; it is also destroyed before it.
        QSignalSpy published{&form, &HovStreamCfgForm::configChanged};

        Fixture()
        {
            detachFromDispatcher(&form);
            // Without this the visibility checks would fail throughout, since children of a hidden
            // window report isVisible() as false.
            form.show();
        }
        template <class T>
        T *child(const char *name) const
        {
            return form.findChild<T *>(QLatin1String(name));
        }
        QGridLayout *grid() const { return child<QGridLayout>("gridLayoutCeMonitor"); }
        // The monitor boxes in the grid, by input number.
        QMap<int, QCheckBox *> boxes() const
        {
            // Layout items that hold no check box are passed over by the cast. The id is
            // dereferenced unchecked, so a check box in this grid must have a name that yields a
            // number. The map sorts by input number, whatever the order in the layout.
            QMap<int, QCheckBox *> result;
            for (int i = 0; i < grid()->count(); ++i)
                if (auto *box = qobject_cast<QCheckBox *>(grid()->itemAt(i)->widget()))
                    result.insert(*getCeCheckBoxId(box), box);
            return result;
        }
        void showBoard(int inputs, quint32 slice = 1000)
        {
            ModularDeviceConfig cfg = boardConfig(1, 2);
            // The length of this vector decides how many monitor boxes the form shows: 16 gives
            // sixteen, 0 gives none.
            cfg.hovCoreConfig.stream.ceMonitorEn = QVector<bool>(inputs, false);
            cfg.hovCoreConfig.stream.slice = slice;
            form.setConfig(1, appConfig({cfg}));
            form.setCurDevice(board(1));
        }
        // Call it only after an emission, since last() needs an entry. The argument is the whole
        // configuration, and a missing board 1 would read as default values instead of failing
        // here.
        HovStreamConfig lastStream() const
        {
            return published.last().at(0).value<BaseDeviceAppConfig>().deviceConfigs.value(board(1)).hovCoreConfig.stream;
        }
    };

private slots:
    void checkBoxIds_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("id");
        QTest::newRow("zero") << "ceCB 0" << 0;
        QTest::newRow("fifteen") << "ceCB 15" << 15;
        // An expected id of -1 means an empty optional; no row expects -1 as a real id, so
        // value_or(-1) keeps the two cases apart.
        QTest::newRow("no number") << "ceCB x" << -1;
        QTest::newRow("empty rest") << "ceCB " << -1;
        QTest::newRow("case matters") << "cecb 3" << -1;
        QTest::newRow("other widget") << "checkBoxStreamEn" << -1;
    }
    void checkBoxIds()
    {
        QFETCH(QString, name);
        QFETCH(int, id);
        QObject o;
        o.setObjectName(name);
        const std::optional<int> got = getCeCheckBoxId(&o);
        QCOMPARE(got.value_or(-1), id);
        QVERIFY(!getCeCheckBoxId(nullptr));
    }

    void formControls()
    {
        Fixture f;
        QCOMPARE(f.form.objectName(), QStringLiteral("HovStreamCfgForm"));
        auto *step = f.child<QSpinBox>("spinBoxStreamStep");
        auto *timeout = f.child<QSpinBox>("spinBoxPktTimeout");
        QCOMPARE(step->minimum(), 16);
        QCOMPARE(step->maximum(), 65535);
        QCOMPARE(step->singleStep(), 100);
        QCOMPARE(timeout->suffix(), QStringLiteral(" ms"));
        QCOMPARE(f.child<QLabel>("labelPktTimeout")->toolTip(), QStringLiteral("Stream packet build timeout in milliseconds"));
        // The time-out row hides until asked for.
        QVERIFY(!timeout->isVisible());
        f.form.showTimeoutControl(true);
        QVERIFY(timeout->isVisible() && f.child<QLabel>("labelPktTimeout")->isVisible());
        f.form.showTimeoutControl(false);
        QVERIFY(!timeout->isVisible());
    }

    void refreshEmitsNothingAndShowsTheHeldSlice_data()
    {
        QTest::addColumn<quint32>("slice");
        // The box ranges from 16 to 65535, so 10 falls below it and 70000 above, one row for each
        // end.
        QTest::newRow("below") << 10u;
        QTest::newRow("above") << 70000u;
    }
    // "Stream slice, ns" shows the slice the board holds, marked when beyond the box's range; an
    // edit elsewhere in the form sends it unclamped.
    void refreshEmitsNothingAndShowsTheHeldSlice()
    {
        QFETCH(quint32, slice);
        Fixture f;
        f.showBoard(2, slice);
        QCOMPARE(f.published.count(), 0);
        auto *step = f.child<HeldValueSpinBox>("spinBoxStreamStep");
        // Formatted through the locale because 70000 may carry a group separator, such as 70,000
        // in English.
        const QString text = QLocale().toString(slice);
        QCOMPARE(step->text(), text);
        QCOMPARE(step->heldValue(), qint64(slice));
        QVERIFY(step->isHeldOutsideRange());
        QCOMPARE(step->toolTip(),
                 QStringLiteral("Held value %1 lies outside the range 16 to %2; an edit is limited to the range")
                     .arg(text, QLocale().toString(65535)));
        QCOMPARE(f.form.getConfig().deviceConfigs.value(board(1)).hovCoreConfig.stream.slice, slice);
        // Another control is edited on purpose. The form publishes the whole stream, so a slice
        // taken from the box's limited value would come out as 16 or 65535 instead of 10 or 70000.
        f.child<QCheckBox>("checkBoxStreamEn")->setChecked(true);
        QCOMPARE(f.published.count(), 1);
        QCOMPARE(f.lastStream().slice, slice);
        QCOMPARE(step->text(), text);
        QVERIFY(saveScreenshot(&f.form, QStringLiteral("hov16ve"), QStringLiteral("stream-slice-held-") + QTest::currentDataTag()));
    }

    void edits()
    {
        Fixture f;
        f.showBoard(4);
        f.child<QCheckBox>("checkBoxStreamEn")->setChecked(true);
        QCOMPARE(f.published.count(), 1);
        QCOMPARE(int(f.lastStream().enabled), 1);
        f.child<QSpinBox>("spinBoxStreamStep")->setValue(500);
        QCOMPARE(f.published.count(), 2);
        QCOMPARE(f.lastStream().slice, 500u);
        // The time-out the configuration holds already: nothing.
        auto *timeout = f.child<QSpinBox>("spinBoxPktTimeout");
        // The slot is called directly because setValue() with an unchanged value emits no signal
        // and would never reach it.
        f.form.on_spinBoxPktTimeout_valueChanged(timeout->value());
        QCOMPARE(f.published.count(), 2);
        timeout->setValue(250);
        QCOMPARE(f.published.count(), 3);
        QCOMPARE(int(f.lastStream().pktTimeout), 250);
        // Input 3's monitor box.
        f.boxes().value(3)->setChecked(true);
        QCOMPARE(f.published.count(), 4);
        QCOMPARE(f.lastStream().ceMonitorEn, (QVector<bool>{false, false, false, true}));
    }

    void noBoardNoEdits()
    {
        Fixture f;
        // The configuration holds board 1, but setCurDevice is not called, so the edits below have
        // no board to go to.
        f.form.setConfig(1, appConfig({boardConfig(1, 1)}));
        f.child<QCheckBox>("checkBoxStreamEn")->setChecked(true);
        f.child<QSpinBox>("spinBoxStreamStep")->setValue(300);
        QCOMPARE(f.published.count(), 0);
    }

    void monitorBoxesFollowTheInputs()
    {
        Fixture f;
        f.showBoard(16);
        QMap<int, QCheckBox *> boxes = f.boxes();
        QCOMPARE(boxes.size(), 16);
        QVERIFY(f.child<QGroupBox>("groupBoxCeMonitor")->isVisible());
        // Both ends of the grid are sampled. Boxes run two to a row: input 14 sits at row 7,
        // column 0, and input 15 at row 7, column 1.
        for (int n : {0, 1, 14, 15}) {
            int row = -1, column = -1, rs = 0, cs = 0;
            f.grid()->getItemPosition(f.grid()->indexOf(boxes.value(n)), &row, &column, &rs, &cs);
            QCOMPARE(row, n / 2);
            QCOMPARE(column, n % 2);
            QCOMPARE(boxes.value(n)->text(), QString::number(n));
            QCOMPARE(boxes.value(n)->objectName(), QStringLiteral("ceCB %1").arg(n));
        }
        // A QPointer turns null when its object dies, which tells a deleted box from one merely
        // taken out of the grid. With 8 inputs, 7 is the last to stay and 8 the first to go.
        QPointer<QCheckBox> kept = boxes.value(7);
        QPointer<QCheckBox> dropped = boxes.value(8);

        f.showBoard(8);
        QCOMPARE(f.boxes().size(), 8);
        QCOMPARE(f.boxes().value(7), kept.data());
        QTRY_VERIFY(!dropped);
        f.showBoard(16);
        QCOMPARE(f.boxes().size(), 16);
        // Growing back adds the missing boxes only; box 7 is still the same object.
        QCOMPARE(f.boxes().value(7), kept.data());

        f.showBoard(0);
        QVERIFY(f.boxes().isEmpty());
        QVERIFY(!f.child<QGroupBox>("groupBoxCeMonitor")->isVisible());
        QCOMPARE(f.published.count(), 0);
    }

    void boxRemovedInsideItsOwnToggle()
    {
        // The committed configuration comes back while the box's toggled signal still runs and
        // no longer has that input.
        Fixture f;
        f.showBoard(4);
        QPointer<QCheckBox> box = f.boxes().value(3);
        // Sender and receiver share a thread, so this runs inside the emission, before click()
        // returns. The reply keeps inputs 0 and 1, and box 3 loses its place while its own signal
        // is still being delivered.
        connect(&f.form, &HovStreamCfgForm::configChanged, &f.form, [&f](const BaseDeviceAppConfig &config) {
            BaseDeviceAppConfig reply = config;
            reply.findDevice(board(1)).hovCoreConfig.stream.ceMonitorEn.resize(2);
            f.form.setConfig(2, reply);
        });
        box->click();
        // The nested setConfig is a refresh and must not emit: an emission there would enter the
        // lambda again.
        QCOMPARE(f.published.count(), 1);
        // The box has left the grid by the time click() returns; only its deletion is waited for.
        QCOMPARE(f.boxes().size(), 2);
        QTRY_VERIFY(!box); // deleted once its signal had returned
    }
};

QTEST_MAIN(tst_HovStreamCfgForm)
#include "tst_HovStreamCfgForm.moc"
