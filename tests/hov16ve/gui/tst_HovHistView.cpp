// The histogram view and its delegates: which cells carry open editors, the editors' limits, one
// write per editor per pass of the event loop, editors that survive ordinary configuration changes
// and are reopened after a reset, and the histogram dialog.

#include "HovGuiFixture.h"
#include "Screenshot.h"
#include "gui/HovHistDelegate.h"
#include "gui/HovHistDialog.h"
#include "gui/HovHistModel.h"
#include "gui/HovHistTypeDelegate.h"
#include "gui/HovHistView.h"
#include "gui/HovThresholdDelegate.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTimer>
#include <qem-daq/gui/common/HeldValueSpinBox.h>
#include <QtTest>

using namespace hovgui;

// Drives a real view over a real model and reads what the editors write from the model's
// configChanged signal. Except for thresholdParams and dialog, the tests build a Fixture from a
// board configuration, find the open editor of a cell and check or change it from code. A changed
// value first waits on its delegate's timer, so a write appears once the event loop runs, or
// sooner when another editor changes. That is why counts are compared directly to prove that
// nothing has gone out yet, and through QTRY_COMPARE to wait for a write.
class tst_HovHistView : public QObject
{
    Q_OBJECT

private:
    // The order of the members matters: the spy's initializer takes the model's address, and
    // destruction in reverse order takes the spy and the view away before the model they watch.
    struct Fixture
    {
        HovHistModel model;
        HovHistView view;
        QSignalSpy published{&model, &HovHistModel::configChanged};

        // Detached by default, so that a test sees an edit only through the published signal; the
        // round trip through the dispatcher passes false. The model is filled before the view gets
        // it, so the first editors do not depend on the view handling a later reset.
        explicit Fixture(const BaseDeviceAppConfig &config, bool detached = true)
        {
            if (detached)
                detachFromDispatcher(&model);
            model.setConfig(1, config);
            view.setModel(&model);
            view.resize(1200, 400);
            view.show();
        }
        // A negative histRow means the board's own row. Otherwise the histogram row is looked up
        // under the board's column 0 index, which is the parent of its histograms.
        QModelIndex cell(int boardRow, int histRow, int column) const
        {
            const QModelIndex b = model.index(boardRow, 0);
            return histRow < 0 ? model.index(boardRow, column) : model.index(histRow, column, b);
        }
        // Null when the cell has no open editor or its editor is not a spin box, since
        // qobject_cast passes null through; tests that check the editor itself verify the pointer
        // first.
        QSpinBox *spin(int boardRow, int histRow, int column) const
        {
            return qobject_cast<QSpinBox *>(view.indexWidget(cell(boardRow, histRow, column)));
        }
        // An editor's value waits for its delegate's timer before it is written.
        bool commitPending() const
        {
            // Finds the delegates as children of the view and their timers as children of the
            // delegates, so a timer owned by anything else would go unnoticed here. Tests wait for
            // this to turn false before they claim that nothing was written.
            for (const HovBaseDelegate *delegate : view.findChildren<HovBaseDelegate *>())
                for (const QTimer *timer : delegate->findChildren<QTimer *>())
                    if (timer->isActive())
                        return true;
            return false;
        }
        // Needs at least one published configuration, because last() must not be called on an
        // empty spy; callers wait for the count first.
        int lastCeLut(int h) const
        {
            return published.last().at(0).value<BaseDeviceAppConfig>().deviceConfigs.value(board(1)).hovCoreConfig.inputs.value(h).ceLut;
        }
    };

private slots:
    // Runs after each test function and each data row. The dispatcher is one instance for the
    // whole process, so a configuration left in it would reach the next test.
    void cleanup()
    {
        HovConfigDispatcher::instance()->setConfig(BaseDeviceAppConfig());
    }

    void editorsPerRow()
    {
        // Two boards cover both layouts: the first with two histograms below it, the second with
        // none.
        Fixture f(appConfig({boardConfig(1, 2), boardConfig(2, 0)}));
        // Board row: look-up tables and slice time; no channel and, with histograms, no type.
        for (int column = 0; column < 17; ++column) {
            const bool boardEditor = column == 4 || column == 5 || column == 7;
            QCOMPARE(f.view.isPersistentEditorOpen(f.cell(0, -1, column)), boardEditor);
            // Histogram rows have editors in columns 4 to 8 without a gap, while the board row
            // above leaves out 6 and 8.
            const bool histEditor = column >= 4 && column <= 8;
            QCOMPARE(f.view.isPersistentEditorOpen(f.cell(0, 1, column)), histEditor);
        }
        QVERIFY(qobject_cast<QComboBox *>(f.view.indexWidget(f.cell(0, 0, 8))));
        // A board without histograms has its type editor on its own row.
        QVERIFY(f.view.isPersistentEditorOpen(f.cell(1, -1, 8)));
        QVERIFY(!f.view.isPersistentEditorOpen(f.cell(1, -1, 6)));
        QCOMPARE(f.published.count(), 0); // opening editors writes nothing
    }

    // Each row gives a column, its number base and its range. The largest bound, 4294967, still
    // fits the int that a QSpinBox works with.
    void editorLimits_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("base");
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        QTest::addColumn<int>("step");
        QTest::newRow("ce lut") << 4 << 16 << 0 << 65535 << 1;
        QTest::newRow("gate lut") << 5 << 16 << 0 << 65535 << 1;
        QTest::newRow("channel") << 6 << 10 << 0 << 15 << 1;
        QTest::newRow("slice time") << 7 << 10 << 1 << 4294967 << 1;
    }
    void editorLimits()
    {
        QFETCH(int, column);
        QFETCH(int, base);
        QFETCH(int, min);
        QFETCH(int, max);
        QFETCH(int, step);
        Fixture f(appConfig({boardConfig(1, 2)}));
        QSpinBox *box = f.spin(0, 0, column);
        QVERIFY(box);
        QCOMPARE(box->displayIntegerBase(), base);
        QCOMPARE(box->minimum(), min);
        QCOMPARE(box->maximum(), max);
        QCOMPARE(box->singleStep(), step);
        // The editor must start from the model's value. Had its range clamped that value, the two
        // would differ here.
        QCOMPARE(box->value(), f.cell(0, 0, column).data(Qt::EditRole).toInt());
        QVERIFY(!box->findChild<QLineEdit *>()->hasSelectedText()); // an open editor shows no selection
        if (base == 16)
            QCOMPARE(box->text(), QStringLiteral("0xffff")); // hexadecimal, prefixed as the TTL words
    }

    // "CE LUT" and "Gate LUT": what the operator types reads as what is stored.
    void lookUpTablesReadAsStored_data()
    {
        QTest::addColumn<int>("column");
        QTest::newRow("CE LUT") << 4;
        QTest::newRow("Gate LUT") << 5;
    }
    void lookUpTablesReadAsStored()
    {
        // The digits are read in base 16: typing 50 must store 0x50, which is 80, and not the
        // decimal 50.
        QFETCH(int, column);
        Fixture f(appConfig({boardConfig(1, 2)}));
        QSpinBox *box = f.spin(0, 0, column);
        QVERIFY(box);
        QCOMPARE(box->prefix(), QStringLiteral("0x"));
        // Selecting everything first makes the typed digits replace the old ones. QSpinBox leaves
        // its prefix out of the selection, so the 0x stays in place.
        box->selectAll();
        QTest::keyClicks(box, QStringLiteral("50"));
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(box->text(), QStringLiteral("0x50"));
        QTRY_COMPARE(f.published.count(), 1);
        const HovInputChConfig input =
            f.published.last().at(0).value<BaseDeviceAppConfig>().deviceConfigs.value(board(1)).hovCoreConfig.inputs.value(0);
        QCOMPARE(int(column == 4 ? input.ceLut : input.gateLut), 0x50);
        // The data tag is part of the file name, so the two rows do not overwrite each other's
        // picture.
        QVERIFY(saveScreenshot(&f.view, QStringLiteral("hov16ve"), QStringLiteral("lut-editors-") + QTest::currentDataTag()));
    }

    // A held channel or slice time the editor cannot offer: shown as held, marked, never written back.
    void heldValuesBeyondTheEditors_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<qint64>("held");
        QTest::newRow("channel above") << 6 << qint64(20);
        QTest::newRow("slice time below") << 7 << qint64(0);
        QTest::newRow("slice time above") << 7 << qint64(5000000);
    }
    void heldValuesBeyondTheEditors()
    {
        QFETCH(int, column);
        QFETCH(qint64, held);
        // The value is placed in the second histogram, so that the first row's editor stays free
        // for the unrelated edit further down. With ranges of 0 to 15 and 1 to 4294967, the values
        // 20, 0 and 5000000 each fall just one way outside. The decltype casts follow the type of
        // the field.
        ModularDeviceConfig cfg = boardConfig(1, 2);
        if (column == 6)
            cfg.hovCoreConfig.inputs[1].ch = decltype(cfg.hovCoreConfig.inputs[1].ch)(held);
        else
            cfg.hovCoreConfig.hist.plotConfigs[1].sliceTime = decltype(cfg.hovCoreConfig.hist.plotConfigs[1].sliceTime)(held);
        Fixture f(appConfig({cfg}));
        auto *box = qobject_cast<HeldValueSpinBox *>(f.spin(0, 1, column));
        QVERIFY(box);
        QCOMPARE(box->heldValue(), held);
        // The text follows the default locale, group separators included, so the expected string
        // is built with the same locale instead of being spelled out.
        QCOMPARE(box->text(), QLocale().toString(held));
        QVERIFY(box->isHeldOutsideRange());
        QVERIFY(box->toolTip().contains(QLatin1String("outside the range")));
        // An edit in another editor writes the held value back unchanged.
        f.spin(0, 0, 4)->setValue(0x12);
        // A whole configuration is published for one changed cell. A held value clamped by its
        // editor, such as 20 cut to 15, would therefore travel along with this edit.
        QTRY_COMPARE(f.published.count(), 1);
        const ModularDeviceConfig sent = f.published.last().at(0).value<BaseDeviceAppConfig>().deviceConfigs.value(board(1));
        QCOMPARE(qint64(column == 6 ? qint64(sent.hovCoreConfig.inputs.value(1).ch)
                                    : qint64(sent.hovCoreConfig.hist.plotConfigs.value(1).sliceTime)),
                 held);
        // QTRY_COMPARE stops as soon as the count reaches 1. The extra wait gives a late second
        // write, from the editor with the held value, time to show itself.
        QTest::qWait(20);
        QCOMPARE(f.published.count(), 1);
        QCOMPARE(box->heldValue(), held);
    }

    void thresholdParams()
    {
        // The parameters come from the delegate alone, so it needs neither a parent nor a view
        // here.
        const SpinBoxParams p = HovThresholdDelegate(nullptr).getParams(1);
        QCOMPARE(p.step, 10);
        QCOMPARE(p.min, -1250);
        QCOMPARE(p.max, 1250);
        QCOMPARE(p.suffix, QStringLiteral(" mV"));
        QVERIFY(p.groupSeparator);
    }

    // Three changes without a return to the event loop keep only the last value: 0x10 and 0x20 are
    // never published, and 0x30 goes out once.
    void oneWritePerEditorPerPass()
    {
        Fixture f(appConfig({boardConfig(1, 2)}));
        QSpinBox *box = f.spin(0, 0, 4);
        box->setValue(0x10);
        box->setValue(0x20);
        box->setValue(0x30);
        QCOMPARE(f.published.count(), 0); // nothing written inside the pass
        QTRY_COMPARE(f.published.count(), 1);
        QCOMPARE(f.lastCeLut(0), 0x30);

        // Separate passes, separate writes.
        box->setValue(0x40);
        // The count goes to 2, not to 4: the earlier values that were replaced inside the first
        // pass do not turn up later.
        QTRY_COMPARE(f.published.count(), 2);
        box->setValue(0x50);
        QTRY_COMPARE(f.published.count(), 3);
        QCOMPARE(f.lastCeLut(0), 0x50);
    }

    // Only one editor can be waiting at a time. Changing a second one writes the first
    // immediately, so its value is neither lost nor overtaken.
    void secondEditorFlushesTheFirst()
    {
        Fixture f(appConfig({boardConfig(1, 2)}));
        f.spin(0, 0, 4)->setValue(0x11);
        f.spin(0, 1, 5)->setValue(0x22);
        // Compared without waiting, which proves that the write happened inside the second
        // setValue call and not on the timer.
        QCOMPARE(f.published.count(), 1); // the first at once
        QCOMPARE(f.lastCeLut(0), 0x11);
        QTRY_COMPARE(f.published.count(), 2); // the second after the timer
        const HovInputChConfig input1 =
            f.published.last().at(0).value<BaseDeviceAppConfig>().deviceConfigs.value(board(1)).hovCoreConfig.inputs.value(1);
        QCOMPARE(int(input1.gateLut), 0x22);
    }

    // The combo box stands for a two-valued field: index 0 is Interval and index 1 is Width,
    // published as type 1 and read back from the model as true.
    void typeEditor()
    {
        Fixture f(appConfig({boardConfig(1, 1)}));
        auto *combo = qobject_cast<QComboBox *>(f.view.indexWidget(f.cell(0, 0, 8)));
        QVERIFY(combo);
        QCOMPARE(combo->count(), 2);
        QCOMPARE(combo->itemText(0), QStringLiteral("Interval"));
        QCOMPARE(combo->itemText(1), QStringLiteral("Width"));
        QCOMPARE(combo->currentIndex(), 0);
        combo->setCurrentIndex(1);
        QTRY_COMPARE(f.published.count(), 1);
        const HovHistConfig hist =
            f.published.last().at(0).value<BaseDeviceAppConfig>().deviceConfigs.value(board(1)).hovCoreConfig.hist;
        QCOMPARE(int(hist.logConfigs.value(0).type), 1);
        QCOMPARE(f.cell(0, 0, 8).data(Qt::EditRole).toBool(), true);
    }

    void editorsSurviveOrdinaryChanges()
    {
        ModularDeviceConfig cfg = boardConfig(1, 2);
        Fixture f(appConfig({cfg}));
        QSpinBox *box = f.spin(0, 1, 4);
        QPointer<QSpinBox> guard(box);
        // Only values change and the set of rows stays the same, which is what lets the model
        // update in place and the editors live on.
        cfg.hovCoreConfig.hist.plotConfigs[0].name = QStringLiteral("renamed");
        cfg.hovCoreConfig.inputs[1].ceLut = 0x0ABC;
        f.model.setConfig(2, appConfig({cfg}));
        QVERIFY(guard);
        QCOMPARE(f.spin(0, 1, 4), box); // the same editor
        QCOMPARE(box->value(), 0x0ABC);  // showing the new value
        // Loading a new value into an open editor can start the timer as a user's edit does.
        // Checking the count before the timer has run out would pass without proving anything.
        QTRY_VERIFY(!f.commitPending()); // what it would write has gone out
        QCOMPARE(f.published.count(), 0);
    }

    void editThroughTheDispatcherKeepsEditors()
    {
        // The real loop: the edit goes to the dispatcher and comes back as the committed configuration.
        HovConfigDispatcher::instance()->setConfig(appConfig({boardConfig(1, 3)}));
        // Built from the dispatcher's own cache and left attached, so that both sides start from
        // the same configuration.
        Fixture f(HovConfigDispatcher::instance()->getAppConfigCache(), false);
        QCOMPARE(f.model.rowCount(), 1);
        QPointer<QSpinBox> box = f.spin(0, 2, 7);
        QVERIFY(box);
        // Created after the fixture has loaded its configuration, so it counts only resets caused
        // by the edit.
        QSignalSpy resets(&f.model, &QAbstractItemModel::modelReset);
        box->setValue(1234);
        // Waits on the dispatcher's cache and not on the model's signal, because the edit has to
        // arrive there to have made the trip.
        QTRY_COMPARE(HovConfigDispatcher::instance()->getAppConfigCache().deviceConfigs.value(board(1))
                         .hovCoreConfig.hist.plotConfigs.value(2).sliceTime,
                     1234u);
        QCOMPARE(resets.count(), 0);
        QVERIFY(box);
        QCOMPARE(f.spin(0, 2, 7), box.data());
        QCOMPARE(box->value(), 1234);
    }

    void resetReopensEditorsWithoutWrites()
    {
        ModularDeviceConfig cfg = boardConfig(1, 2);
        Fixture f(appConfig({cfg}));
        QPointer<QSpinBox> old = f.spin(0, 0, 4);
        old->setValue(0x77); // waiting for the timer when the rows go
        // A third histogram adds a row, which the model answers with a reset and not with an
        // update in place.
        cfg.hovCoreConfig.hist.plotConfigs.insert(2, HovHistPlotConfig{});
        cfg.hovCoreConfig.inputs[2].ceLut = 0x0123;
        f.model.setConfig(2, appConfig({cfg}));
        // The editor may be deleted later than the reset, so the test waits for the guarded
        // pointer to become null.
        QTRY_VERIFY(!old);               // destroyed with its row
        QTRY_VERIFY(!f.commitPending());
        QCOMPARE(f.published.count(), 0); // and dropped without a write
        QVERIFY(f.spin(0, 2, 4));
        QCOMPARE(f.spin(0, 2, 4)->value(), 0x0123);
        // The abandoned 0x77 must not reappear: the reopened editor shows 0xFFFF from the
        // configuration.
        QCOMPARE(f.spin(0, 0, 4)->value(), 0xFFFF);
    }

    void dialog()
    {
        // Declared before the dialog so that it outlives the view which uses it.
        HovHistModel model;
        detachFromDispatcher(&model);
        HovHistDialog dialog;
        QCOMPARE(dialog.objectName(), QStringLiteral("HovHistDialog"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("HOV Histograms status/config"));
        QCOMPARE(dialog.size(), QSize(1001, 647));
        auto *defaults = dialog.findChild<QPushButton *>(QStringLiteral("pushButtonDefCh"));
        auto *buttons = dialog.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
        auto *view = dialog.findChild<HovHistView *>(QStringLiteral("treeViewHist"));
        QVERIFY(defaults && buttons && view);
        QCOMPARE(defaults->text(), QStringLiteral("Set default channels"));
        QCOMPARE(buttons->standardButtons(), QDialogButtonBox::Ok);
        dialog.setModel(&model);
        dialog.show();

        QSignalSpy reset(&dialog, &HovHistDialog::resetConfigHistCh);
        defaults->click();
        QCOMPARE(reset.count(), 1);

        model.setConfig(1, appConfig({boardConfig(1, 3)}));
        // The board was added while the dialog was visible, so its row must be expanded and its
        // editors opened without any further call.
        QVERIFY(view->isExpanded(model.index(0, 0)));
        QVERIFY(view->isPersistentEditorOpen(model.index(2, 6, model.index(0, 0))));

        buttons->button(QDialogButtonBox::Ok)->click();
        QVERIFY(dialog.isHidden());
        QCOMPARE(dialog.result(), int(QDialog::Rejected)); // only hidden, not accepted

        // Rows that come while the dialog is hidden get their editors, and the widths they need,
        // when it is shown again (opening them costs the start-up its time).
        model.setConfig(2, appConfig({boardConfig(1, 4)}));
        // Taken after the second configuration, because indexes from before a reset are no longer
        // valid. Row 3 is the fourth histogram, which did not exist before.
        const QModelIndex channel = model.index(3, 6, model.index(0, 0));
        QVERIFY(!view->isPersistentEditorOpen(channel));
        dialog.show();
        QVERIFY(view->isPersistentEditorOpen(channel));
        QVERIFY(view->isExpanded(model.index(0, 0)));
        // The width is checked against the editor's size hint, since a column fitted to the cell's
        // text alone could cut the editor off.
        QVERIFY(view->columnWidth(6) >= view->indexWidget(channel)->sizeHint().width());
    }
};

// Supplies main() with the application object that widgets need. The moc include that follows is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(tst_HovHistView)
#include "tst_HovHistView.moc"
