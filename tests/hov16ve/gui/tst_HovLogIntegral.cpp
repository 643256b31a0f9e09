// The log-integral table and dialog: interval headers from the markers, the sums per histogram,
// a table rebuilt only when boards, histograms or the marker count change, and the dialog's
// marker editors and cleaned configuration.

#include "Desktop.h"
#include "HovGuiFixture.h"
#include "Screenshot.h"
#include "gui/HovLogIntegralDialog.h"
#include "gui/HovLogIntegralModel.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>

using namespace hovgui;
using Markers = QVector<qint32>;

// Follows the log-integral markers and sums to the table that shows them. The model gets a marker
// configuration for its columns and a status per board for its rows; with n markers it has n + 3
// columns: name, n + 1 intervals and total. The dialog owns such a model, turns the operator's
// marker editors into a sorted list without zeros or duplicates, and hands that to the model and
// to its listeners. The tests count signals throughout, because an update in place, a reset and no
// reaction at all can leave the same text in the table.
class tst_HovLogIntegral : public QObject
{
    Q_OBJECT

private:
    // Walks the top-level columns, so the list also checks their number when compared as a whole.
    static QStringList headers(const HovLogIntegralModel &model)
    {
        QStringList result;
        for (int s = 0; s < model.columnCount(); ++s)
            result << model.headerData(s, Qt::Horizontal).toString();
        return result;
    }
    static QList<QSpinBox *> markerEditors(const HovLogIntegralDialog &dialog)
    {
        // Those in the marker row: editors on their way out are no longer there.
        QList<QSpinBox *> result;
        // Reads the layout and not the dialog's children, since a removed editor remains a child
        // until its deferred deletion runs. Labels and spacers in the row fail the cast and are
        // skipped, and a missing layout gives an empty list.
        const auto *row = dialog.findChild<QHBoxLayout *>(QStringLiteral("horizontalLayoutMarkers"));
        for (int i = 0; row && i < row->count(); ++i)
            if (auto *box = qobject_cast<QSpinBox *>(row->itemAt(i)->widget()))
                result << box;
        return result;
    }

    // 99 markers, then a few again: the marker row scrolls sideways inside a dialog that stays
    // inside the screen, frame included, then shows the few whole in a dialog as narrow as before,
    // and the dialog reopens at that size.
    static void markerRowScrollsInsideTheDialog()
    {
        // Shared by two test slots. A failing QVERIFY or QCOMPARE returns from this function only,
        // so a caller should do nothing after it.
        HovLogIntegralDialog dialog;
        dialog.show();
        if (Desktop::active())
            QCOMPARE(Desktop::showFramed(&dialog), QString());
        else
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Gives an empty string when the dialog fits and a description when it does not, so that
        // comparing with QString() prints the offending geometry. It reads the dialog anew on each
        // call, which lets QTRY_COMPARE wait for a resize.
        const auto inside = [&dialog] {
            if (Desktop::active())
                return Desktop::fitProblem(&dialog);
            const QRect frame = dialog.frameGeometry();
            return dialog.screen()->availableGeometry().contains(frame) ? QString() : Desktop::text(frame);
        };
        auto *row = dialog.findChild<QScrollArea *>(QStringLiteral("scrollAreaMarkers"));
        QVERIFY(row);
        dialog.findChild<QSpinBox *>(QStringLiteral("spinBoxCnt"))->setValue(99);
        QCOMPARE(markerEditors(dialog).size(), 99);
        // A scroll bar maximum above 0 means that the row is wider than its viewport, so the
        // markers did not stretch the dialog to their full width.
        QTRY_VERIFY(row->horizontalScrollBar()->maximum() > 0);
        QTRY_COMPARE(inside(), QString());
        // Kept for the comparison below: going back to two markers has to give the width up again.
        const int wide = dialog.width();
        // The last marker is reached by scrolling the row to its end, its editor whole above the bar.
        QSpinBox *last = markerEditors(dialog).constLast();
        row->horizontalScrollBar()->setValue(row->horizontalScrollBar()->maximum());
        // The editor's rectangle is mapped to the viewport's coordinates, which shift with
        // scrolling. Containment covers the height as well, so a scroll bar lying over the editor
        // is noticed.
        QTRY_VERIFY(row->viewport()->rect().contains(QRect(last->mapTo(row->viewport(), QPoint()), last->size())));
        if (Desktop::active())
            QVERIFY(Desktop::saveShot(&dialog, QStringLiteral("hov16ve"), QStringLiteral("dialog-log-integral-99-markers")));
        else
            QVERIFY(saveScreenshot(&dialog, QStringLiteral("hov16ve"), QStringLiteral("dialog-log-integral-99-markers")));

        dialog.findChild<QSpinBox *>(QStringLiteral("spinBoxCnt"))->setValue(2);
        QTRY_COMPARE(row->horizontalScrollBar()->maximum(), 0); // the few shown whole
        QVERIFY2(dialog.width() < wide, qPrintable(QStringLiteral("%1 px wide with 99 markers and with 2").arg(wide)));
        QCOMPARE(inside(), QString());
        // Hiding and showing must not grow the dialog again or bring back its wide size.
        const QSize few = dialog.size();
        dialog.hide();
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.size(), few);
        QCOMPARE(inside(), QString());
    }

private slots:
    void initTestCase()
    {
        // A QSignalSpy on headerDataChanged has to store the orientation argument, which needs the
        // type registered.
        qRegisterMetaType<Qt::Orientation>();
        // Fixes the thousands separator for the whole run. Texts such as "1,500ns" and "1,000"
        // would otherwise depend on the machine's settings.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void humanTime_data()
    {
        // Unsigned because 3000000000 for three seconds is more than a signed 32-bit int can hold.
        QTest::addColumn<uint>("ns");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0u << "0s";
        // The unit is the largest one that divides the value evenly, so nothing is rounded: 1500
        // stays in ns, and 1500000 becomes 1,500us and not 1.5ms.
        QTest::newRow("ns") << 1500u << "1,500ns";
        QTest::newRow("us") << 2000u << "2us";
        QTest::newRow("ms") << 7000000u << "7ms";
        QTest::newRow("s") << 3000000000u << "3s";
        QTest::newRow("us not ms") << 1500000u << "1,500us";
    }
    void humanTime()
    {
        QFETCH(uint, ns);
        QFETCH(QString, text);
        QCOMPARE(hrTime(ns), text);
    }

    void headersFromMarkers_data()
    {
        QTest::addColumn<Markers>("markers");
        QTest::addColumn<QStringList>("expected");
        // Without markers there is still one interval, from zero to infinity.
        QTest::newRow("none") << Markers{} << QStringList{"Name", "0 - inf", "Total"};
        QTest::newRow("two") << Markers{1000, 2000000}
                             << QStringList{"Name", "0 - 1us", "1us - 2ms", "2ms - inf", "Total"};
    }
    void headersFromMarkers()
    {
        QFETCH(Markers, markers);
        QFETCH(QStringList, expected);
        HovLogIntegralModel model;
        model.setLogIntConfig(HovLogIntegralConfig{true, markers});
        QCOMPARE(headers(model), expected);
        // The vertical header needs no rows: it is made from the section number alone.
        QCOMPARE(model.headerData(2, Qt::Vertical).toString(), QStringLiteral("Hist: #2"));
    }

    void sumsTable()
    {
        HovLogIntegralModel model;
        detachFromDispatcher(&model);
        // Watches the model during the whole test and reports broken index or signal rules as
        // failures of this test.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        ModularDeviceConfig cfg = boardConfig(1, 2);
        cfg.hovCoreConfig.hist.plotConfigs[1].name = QStringLiteral("beam");
        model.setConfig(1, appConfig({cfg}));
        model.setLogIntConfig(HovLogIntegralConfig{true, {1000, 5000}});
        // The spies start after both configurations are in, so the counts below belong to the
        // status updates alone.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

        // Histogram 0 has a sum for each of the three intervals, while histogram 1 has only one,
        // to show how missing sums are filled in.
        model.setLogIntStatus(board(1), {{0, {1, 2, 3}}, {1, {1000}}});
        QCOMPARE(resets.count(), 1);
        const QModelIndex boardRow = model.index(0, 0);
        QCOMPARE(boardRow.data().toString(), board(1).getSerialStr());
        // A board row has only its name; the interval columns are valid on histogram rows.
        QVERIFY(!boardRow.sibling(0, 1).data().isValid());
        const QModelIndex h0 = model.index(0, 0, boardRow);
        const QModelIndex h1 = model.index(1, 0, boardRow);
        QCOMPARE(h0.data().toString(), QStringLiteral("#0"));
        QCOMPARE(h1.data().toString(), QStringLiteral("#1: beam"));
        QCOMPARE(h0.sibling(0, 2).data().toString(), QStringLiteral("2"));
        // With two markers the total is in column 4: 1 + 2 + 3 = 6.
        QCOMPARE(h0.sibling(0, 4).data().toString(), QStringLiteral("6")); // total
        QCOMPARE(h1.sibling(1, 1).data().toString(), QStringLiteral("1,000"));
        QCOMPARE(h1.sibling(1, 3).data().toString(), QStringLiteral("0")); // a short vector
        // 130 is Qt::AlignRight (2) combined with Qt::AlignVCenter (128), so the digits line up
        // across the rows.
        QCOMPARE(h1.sibling(1, 3).data(Qt::TextAlignmentRole).toInt(), 130);
        QCOMPARE(h1.sibling(1, 3).data(Qt::FontRole).value<QFont>().family(), QStringLiteral("Monospace"));
        QVERIFY(!h1.data(Qt::FontRole).isValid());

        // Same histograms: updated in place.
        model.setLogIntStatus(board(1), {{0, {4, 5, 6}}, {1, {7}}});
        QCOMPARE(resets.count(), 1);
        QCOMPARE(changed.count(), 1);
        // The indexes are fetched again and not reused, and the total follows the new sums: 4 + 5
        // + 6 = 15.
        QCOMPARE(model.index(0, 4, model.index(0, 0)).data().toString(), QStringLiteral("15"));
        // A new histogram id: rebuilt.
        model.setLogIntStatus(board(1), {{0, {1}}, {1, {1}}, {2, {1}}});
        QCOMPARE(resets.count(), 2);
        QCOMPARE(model.rowCount(model.index(0, 0)), 3);
    }

    void markerChangesClearTheSums()
    {
        HovLogIntegralModel model;
        detachFromDispatcher(&model);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setLogIntConfig(HovLogIntegralConfig{true, {1000}});
        // One marker makes two intervals, and both have a sum, so the cells are filled before the
        // markers move.
        model.setLogIntStatus(board(1), {{0, {1, 2}}});
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy headersChanged(&model, &QAbstractItemModel::headerDataChanged);

        // Same count, other value: headers change, rows stay empty.
        model.setLogIntConfig(HovLogIntegralConfig{true, {2000}});
        QCOMPARE(resets.count(), 0);
        QCOMPARE(headersChanged.count(), 1);
        QCOMPARE(model.rowCount(), 1);
        // The old sums were counted between other bounds. They have to disappear until a new
        // status arrives and must not stand under the new headers.
        QVERIFY(!model.index(0, 1, model.index(0, 0)).data().isValid());
        // Another count: the table empties.
        model.setLogIntConfig(HovLogIntegralConfig{true, {2000, 3000}});
        QCOMPARE(resets.count(), 1);
        QCOMPARE(model.rowCount(), 0);
        // Two markers give 2 + 3 = 5 columns.
        QCOMPARE(model.columnCount(), 5);
        // The same again does nothing.
        model.setLogIntConfig(HovLogIntegralConfig{true, {2000, 3000}});
        // The sum of both counters is still one reset and one header change, so the repeated
        // configuration caused neither.
        QCOMPARE(resets.count() + headersChanged.count(), 2);
    }

    void dialogCleansTheMarkers()
    {
        HovLogIntegralDialog dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("HOV log hist integral"));
        QCOMPARE(dialog.size(), QSize(704, 470));
        dialog.show();
        QSignalSpy spy(&dialog, &HovLogIntegralDialog::logIntConfigChanged);
        auto *count = dialog.findChild<QSpinBox *>(QStringLiteral("spinBoxCnt"));
        auto *enable = dialog.findChild<QCheckBox *>(QStringLiteral("checkBoxEn"));
        QVERIFY(count && enable);
        QCOMPARE(count->maximum(), 99);

        enable->setChecked(true);
        QCOMPARE(spy.count(), 1);
        count->setValue(4);
        // Four new editors still mean one signal for the change of the count, not one for each
        // editor.
        QCOMPARE(spy.count(), 2);
        QList<QSpinBox *> editors = markerEditors(dialog);
        QCOMPARE(editors.size(), 4);
        const QList<QLabel *> labels = dialog.findChildren<QLabel *>();
        QVERIFY(std::any_of(labels.begin(), labels.end(), [](QLabel *l) { return l->text() == "Mark #3:"; }));
        for (QSpinBox *box : editors) {
            // The id property ties an editor to its marker, so the values do not depend on the
            // order of the list.
            const int id = box->property("id").toInt();
            box->setValue(QVector<int>{5000, 0, 1000, 5000}.at(id));
        }
        // Every edited marker may send a configuration of its own; only the last one holds all
        // four values.
        const HovLogIntegralConfig cfg = spy.last().at(0).value<HovLogIntegralConfig>();
        QCOMPARE(cfg.en, true);
        // From 5000, 0, 1000, 5000 the zero is dropped, the double 5000 merged and the rest
        // sorted.
        QCOMPARE(cfg.markers, (Markers{1000, 5000}));
        QCOMPARE(dialog.getFixedConfig().markers, (Markers{1000, 5000}));
        QCOMPARE(dialog.getMarkers(), (Markers{5000, 0, 1000, 5000})); // the operator's order
        // The dialog's model follows: headers of the cleaned markers.
        QCOMPARE(headers(*dialog.getModel()), (QStringList{"Name", "0 - 1us", "1us - 5us", "5us - inf", "Total"}));

        // Fewer markers: the editors of the surplus ids go, id 0 stays.
        QPointer<QSpinBox> first;
        // Remembered in a guarded pointer, so that the test can tell whether this very editor
        // survives the shrinking and the deletion below.
        for (QSpinBox *box : editors)
            if (box->property("id").toInt() == 0)
                first = box;
        // Shrinking in two steps leaves several editors waiting for deletion at the same time.
        count->setValue(3);
        count->setValue(1);
        QCOMPARE(markerEditors(dialog).size(), 1);
        QCOMPARE(markerEditors(dialog).at(0), first.data());
        QCOMPARE(dialog.getFixedConfig().markers, (Markers{5000}));
        // Growing again before the old editors are gone gives fresh editors for the new ids.
        count->setValue(2);
        // Deferred deletions are not carried out by a plain test function, so they are sent by
        // hand. The list is read again afterwards, because the old one holds pointers to deleted
        // editors.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // now the surplus editors go
        editors = markerEditors(dialog);
        QCOMPARE(editors.size(), 2);
        QVERIFY(first);
        QCOMPARE(editors.at(0), first.data());
        QCOMPARE(editors.at(1)->property("id").toInt(), 1);
        QCOMPARE(editors.at(1)->value(), 0);
    }

    void dialogAdoptsAStoredConfiguration()
    {
        HovLogIntegralDialog dialog;
        // Created before the configuration is set: taking over stored values must not be reported
        // as a change by the operator, which could send them round in a circle.
        QSignalSpy spy(&dialog, &HovLogIntegralDialog::logIntConfigChanged);
        dialog.setLogIntConfig(HovLogIntegralConfig{true, {100, 200, 300}});
        QCOMPARE(spy.count(), 0);
        QVERIFY(dialog.findChild<QCheckBox *>(QStringLiteral("checkBoxEn"))->isChecked());
        QCOMPARE(dialog.findChild<QSpinBox *>(QStringLiteral("spinBoxCnt"))->value(), 3);
        QCOMPARE(markerEditors(dialog).size(), 3);
        // Three markers and the three fixed parts, name, last interval and total, give six
        // columns.
        QCOMPARE(dialog.getModel()->columnCount(), 6);
        // The same number of markers with other values, so the editors have to take new values
        // although the count does not change.
        dialog.setLogIntConfig(HovLogIntegralConfig{true, {7, 8, 9}});
        QList<int> values;
        for (QSpinBox *box : markerEditors(dialog))
            values << box->value();
        // Sorted first because this test is about the values and not about their order in the row.
        std::sort(values.begin(), values.end());
        QCOMPARE(values, (QList<int>{7, 8, 9}));
        QCOMPARE(spy.count(), 0);
    }

    void markerRowScrolls() { markerRowScrollsInsideTheDialog(); }
    void desktopMarkerRowScrolls()
    {
        QEM_DESKTOP_ONLY();
        markerRowScrollsInsideTheDialog();
    }

    void windowSumsReachTheTable()
    {
        // Nothing is configured or shown: the status alone has to create the row for the board.
        HovLogIntegralDialog dialog;
        emit dialog.logIntStatusUpdated(board(4), {{3, {9}}});
        QCOMPARE(dialog.getModel()->rowCount(), 1);
        // The histogram has id 3 but is the only one, so it is found in row 0; rows are counted by
        // position and not by id.
        QCOMPARE(dialog.getModel()->index(0, 1, dialog.getModel()->index(0, 0)).data().toString(), QStringLiteral("9"));
    }
};

// Provides main() with the application object. The moc file has to be included after the class,
// since it refers to its full definition.
QTEST_MAIN(tst_HovLogIntegral)
#include "tst_HovLogIntegral.moc"
