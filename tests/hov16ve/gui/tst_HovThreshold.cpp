// The threshold table: a row per channel of each enabled board, board-row edits that set every
// channel, channel states from the input status, open threshold editors, and the dialog's note
// when there is no board.

#include "HovGuiFixture.h"
#include "gui/HovThresholdDialog.h"
#include "gui/HovThresholdModel.h"
#include "gui/HovThresholdView.h"

#include <QAbstractItemModelTester>
#include <QColor>
#include <QLabel>
#include <QSignalSpy>
#include <QSpinBox>
#include <qem-daq/gui/common/HeldValueSpinBox.h>
#include <QtTest>

using namespace hovgui;
using Thresholds = QMap<int, int>;

// Tests the threshold model alone, then behind its view, and last inside the dialog. modelWith
// returns a model filled by hand through setConfig. Edits enter through setData or an open editor
// and leave as a whole configuration in configChanged, from which publishedThresholds takes one
// board's map; channel states enter separately, through statusUpdated. Board rows are top level
// with channels as their children, so a channel index needs its board row as parent. Where a view
// or dialog is used, the model is declared first and so outlives it.
class tst_HovThreshold : public QObject
{
    Q_OBJECT

private:
    // Returned by pointer because a QObject can be neither copied nor moved. The configuration is
    // set before the return, so spies attached by the caller do not count this first fill.
    static std::unique_ptr<HovThresholdModel> modelWith(const BaseDeviceAppConfig &config)
    {
        auto model = std::make_unique<HovThresholdModel>();
        detachFromDispatcher(model.get());
        model->setConfig(1, config);
        return model;
    }
    // Needs at least one emission in the spy. A board absent from the configuration gives an empty
    // map, which no expected map here equals.
    static QMap<int, int> publishedThresholds(const QSignalSpy &spy, quint64 serial = 1)
    {
        return spy.last().at(0).value<BaseDeviceAppConfig>().deviceConfigs.value(board(serial)).hovCoreConfig.thresholds;
    }

private slots:
    void columnsAndRows()
    {
        // Board 1 has 16 histograms but 8 thresholds, so the row count shows which of the two the
        // rows follow. Board 2 is disabled and must add no row.
        auto model = modelWith(appConfig({boardConfig(1, 16, true, -1, 8), boardConfig(2, 4, false)}));
        // Watches the model's signals and indexes for consistency while it lives and turns a
        // violation into a test failure.
        QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model->columnCount(), 3);
        QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Ch #"));
        QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Threshold"));
        QCOMPARE(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Status"));
        QCOMPARE(model->rowCount(), 1); // enabled boards only
        const QModelIndex boardRow = model->index(0, 0);
        QCOMPARE(boardRow.data().toString(), board(1).getSerialStr());
        QCOMPARE(model->rowCount(boardRow), 16); // the histogram count, not the thresholds
        QCOMPARE(model->index(12, 0, boardRow).data().toString(), QStringLiteral("12"));
        // Channel 12 lies past the stored thresholds, keys 0 to 7, and its edit value reads as 0.
        QCOMPARE(model->index(12, 1, boardRow).data(Qt::EditRole).toInt(), 0);
    }

    void boardRowEditSetsEveryChannel()
    {
        ModularDeviceConfig cfg = boardConfig(1, 4);
        // Four different values, so the 100 read from the board row can come from channel 0 alone,
        // and the edit must overwrite each of them to give four times -550.
        cfg.hovCoreConfig.thresholds = {{0, 100}, {1, 200}, {2, 300}, {3, 400}};
        auto model = modelWith(appConfig({cfg}));
        QSignalSpy spy(model.get(), &HovThresholdModel::configChanged);
        QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
        QCOMPARE(model->index(0, 1).data(Qt::EditRole).toInt(), 100); // channel 0's
        QVERIFY(model->setData(model->index(0, 1), -550, Qt::EditRole));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(publishedThresholds(spy), (QMap<int, int>{{0, -550}, {1, -550}, {2, -550}, {3, -550}}));
        QCOMPARE(changed.count(), 5); // the board row and each channel row, one by one
        // Each signal covers a single cell, top left equal to bottom right, in the threshold
        // column and for two roles only, so the status column is not announced as changed.
        for (const QList<QVariant> &args : qAsConst(changed)) {
            QCOMPARE(args.at(0).toModelIndex(), args.at(1).toModelIndex());
            QCOMPARE(args.at(0).toModelIndex().column(), 1);
            QCOMPARE(args.at(2).value<QVector<int>>(), (QVector<int>{Qt::DisplayRole, Qt::EditRole}));
        }
    }

    void channelEdits_data()
    {
        QTest::addColumn<int>("channel");
        QTest::addColumn<Thresholds>("expected");
        // The board has 8 channel rows but thresholds for keys 0 to 3 only. Channel 2 has an entry
        // and takes the 75; channel 6 has none, and the map stays as it was instead of gaining a
        // key.
        QTest::newRow("with entry") << 2 << Thresholds{{0, 0}, {1, 0}, {2, 75}, {3, 0}};
        QTest::newRow("without entry") << 6 << Thresholds{{0, 0}, {1, 0}, {2, 0}, {3, 0}};
    }
    void channelEdits()
    {
        QFETCH(int, channel);
        QFETCH(Thresholds, expected);
        auto model = modelWith(appConfig({boardConfig(1, 8, true, -1, 4)}));
        QSignalSpy spy(model.get(), &HovThresholdModel::configChanged);
        QVERIFY(model->setData(model->index(channel, 1, model->index(0, 0)), 75, Qt::EditRole));
        QCOMPARE(spy.count(), 1); // published even when nothing was written
        QCOMPARE(publishedThresholds(spy), expected);
    }

    void refusedEdits()
    {
        auto model = modelWith(appConfig({boardConfig(1, 2)}));
        QSignalSpy spy(model.get(), &HovThresholdModel::configChanged);
        const QModelIndex ch = model->index(0, 1, model->index(0, 0));
        // One ground for refusal at a time: a role other than edit, the status column, then an
        // invalid index. A refused edit returns false and publishes nothing.
        QVERIFY(!model->setData(ch, 5, Qt::DisplayRole));
        QVERIFY(!model->setData(ch.sibling(0, 2), 5, Qt::EditRole));
        QVERIFY(!model->setData(QModelIndex(), 5, Qt::EditRole));
        QCOMPARE(spy.count(), 0);
    }

    void channelStates()
    {
        auto model = modelWith(appConfig({boardConfig(1, 4)}));
        const QModelIndex boardRow = model->index(0, 0);
        QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
        HovStatus status;
        status.index = board(1);
        model->statusUpdated(status); // no input block: the column stays empty
        QCOMPARE(changed.count(), 1);
        for (int c = 0; c < 4; ++c)
            QVERIFY(!model->index(c, 2, boardRow).data().isValid());

        status.inputStatus = HovInputStatus{};
        // Bit c stands for channel c: 0x0005 is binary 0101, so channels 0 and 2 are on and 1 and
        // 3 are off.
        status.inputStatus->chStates = 0x0005;
        model->statusUpdated(status);
        // The states are announced as one range from channel 0 to channel 3, unlike threshold
        // edits, which signal cell by cell.
        QCOMPARE(changed.last().at(0).toModelIndex(), model->index(0, 2, boardRow));
        QCOMPARE(changed.last().at(1).toModelIndex(), model->index(3, 2, boardRow));
        for (int c = 0; c < 4; ++c) {
            const bool on = c == 0 || c == 2;
            const QModelIndex cell = model->index(c, 2, boardRow);
            QCOMPARE(cell.data().toString(), QString(QChar(on ? 0x2713 : 0x2715)));
            // A channel that is off supplies no valid colour, leaving the view its normal text
            // colour; only the on mark is green.
            QCOMPARE(cell.data(Qt::ForegroundRole).value<QColor>().isValid(), on);
            if (on)
                QCOMPARE(cell.data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::darkGreen));
        }
        // States belong to channels, so the board's own status cell stays empty.
        QVERIFY(!boardRow.sibling(0, 2).data().isValid());
    }

    void shapeKeptOrRebuilt()
    {
        ModularDeviceConfig cfg = boardConfig(1, 4);
        auto model = modelWith(appConfig({cfg}));
        QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy resets(model.get(), &QAbstractItemModel::modelReset);
        cfg.hovCoreConfig.thresholds[1] = 300;
        model->setConfig(2, appConfig({cfg}));
        // A changed value must not reset the model, because a reset makes an attached view drop
        // its open editors.
        QCOMPARE(resets.count(), 0);
        QCOMPARE(model->index(1, 1, model->index(0, 0)).data(Qt::EditRole).toInt(), 300);
        // A disabled second board changes the counts, not the rows.
        model->setConfig(3, appConfig({cfg, boardConfig(2, 3, false)}));
        QCOMPARE(resets.count(), 1);
        QCOMPARE(model->rowCount(), 1);
        // Channel rows come from the plot configurations, so taking out key 3 leaves three rows
        // and needs a second reset.
        cfg.hovCoreConfig.hist.plotConfigs.remove(3);
        model->setConfig(4, appConfig({cfg, boardConfig(2, 3, false)}));
        QCOMPARE(resets.count(), 2);
        QCOMPARE(model->rowCount(model->index(0, 0)), 3);
    }

    void viewKeepsEditorsOpen()
    {
        ModularDeviceConfig cfg = boardConfig(1, 3);
        cfg.hovCoreConfig.thresholds = {{0, 20}, {1, 30}, {2, 40}};
        auto model = modelWith(appConfig({cfg}));
        HovThresholdView view;
        view.setModel(model.get());
        view.show();
        const QModelIndex boardRow = model->index(0, 0);
        // indexWidget() returns the editor held open on a cell, or null without one, so the cast
        // and the check also prove that the board row has an open spin box.
        auto *boardBox = qobject_cast<QSpinBox *>(view.indexWidget(model->index(0, 1)));
        QVERIFY(boardBox);
        QCOMPARE(boardBox->suffix(), QStringLiteral(" mV"));
        QCOMPARE(boardBox->value(), 20);
        for (int c = 0; c < 3; ++c)
            QVERIFY(view.isPersistentEditorOpen(model->index(c, 1, boardRow)));
        QVERIFY(!view.isPersistentEditorOpen(model->index(0, 0, boardRow)));

        // A board-row edit shows in every channel editor.
        QSignalSpy spy(model.get(), &HovThresholdModel::configChanged);
        // The value travels from the editor to the model, which publishes once, and from there to
        // the channel editors, which must then show -100 as well.
        boardBox->setValue(-100);
        QTRY_COMPARE(spy.count(), 1);
        for (int c = 0; c < 3; ++c)
            QCOMPARE(qobject_cast<QSpinBox *>(view.indexWidget(model->index(c, 1, boardRow)))->value(), -100);
        boardBox->setValue(5000); // clamped by the editor
        QTRY_COMPARE(spy.count(), 2);
        // The spin box limits 5000 to its maximum, 1250, so the model is handed the limited
        // number.
        QCOMPARE(publishedThresholds(spy).value(0), 1250);
    }

    void heldThresholdBeyondTheRange_data()
    {
        QTest::addColumn<int>("held");
        // Editors offer -1250 to 1250, so 2000 and -2000 each miss one end.
        QTest::newRow("above") << 2000;
        QTest::newRow("below") << -2000;
    }
    // A stored threshold the editor cannot offer is shown as held, marked, and not written back.
    void heldThresholdBeyondTheRange()
    {
        QFETCH(int, held);
        ModularDeviceConfig cfg = boardConfig(1, 3);
        // The neighbours are within range, so channel 2 can be edited normally while channel 1
        // keeps a number its editor cannot offer.
        cfg.hovCoreConfig.thresholds = {{0, 20}, {1, held}, {2, 40}};
        auto model = modelWith(appConfig({cfg}));
        QSignalSpy spy(model.get(), &HovThresholdModel::configChanged);
        HovThresholdView view;
        view.setModel(model.get());
        view.show();
        const QModelIndex boardRow = model->index(0, 0);
        auto *box = qobject_cast<HeldValueSpinBox *>(view.indexWidget(model->index(1, 1, boardRow)));
        QVERIFY(box);
        QCOMPARE(box->text(), QLocale().toString(held) + QStringLiteral(" mV"));
        QVERIFY(box->isHeldOutsideRange());
        QVERIFY(box->toolTip().contains(QStringLiteral("outside the range %1 mV to %2 mV")
                                            .arg(QLocale().toString(-1250), QLocale().toString(1250))));
        // Another channel's edit leaves it as held.
        qobject_cast<QSpinBox *>(view.indexWidget(model->index(2, 1, boardRow)))->setValue(50);
        QTRY_COMPARE(spy.count(), 1);
        // An edit publishes the board's whole map, so the untouched channel must pass through as
        // 2000 or -2000, not as the limit.
        QCOMPARE(publishedThresholds(spy).value(1), held);
        // Leaves time for a late second commit: an editor writing its limited value back would
        // raise the count to 2.
        QTest::qWait(20);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(box->text(), QLocale().toString(held) + QStringLiteral(" mV"));
    }

    void dialog()
    {
        HovThresholdModel model;
        detachFromDispatcher(&model);
        HovThresholdDialog dialog;
        detachFromDispatcher(&dialog);
        QCOMPARE(dialog.objectName(), QStringLiteral("HovThresholdDialog"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("HOV16VE Threshold"));
        QCOMPARE(dialog.size(), QSize(198, 610));
        dialog.setModel(&model);
        dialog.show();
        auto *label = dialog.findChild<QLabel *>(QStringLiteral("device_empty_label"));
        auto *view = dialog.findChild<HovThresholdView *>(QStringLiteral("treeView"));
        QVERIFY(label && view);
        QCOMPARE(label->text(), QStringLiteral("Device list is empty"));

        // A configuration without boards swaps the view for the note. The dialog is already on
        // show, so isVisible() reflects that choice.
        dialog.setConfig(1, BaseDeviceAppConfig());
        QVERIFY(label->isVisible());
        QVERIFY(!view->isVisible());

        const BaseDeviceAppConfig config = appConfig({boardConfig(1, 2)});
        dialog.setConfig(2, config);
        // Dialog and model each take the configuration themselves: the dialog chooses between note
        // and view, the model supplies the rows. The board row appears only now, after setModel,
        // and must still come up expanded.
        model.setConfig(2, config);
        QVERIFY(!label->isVisible());
        QVERIFY(view->isVisible());
        QVERIFY(view->isExpanded(model.index(0, 0)));
    }
};

QTEST_MAIN(tst_HovThreshold)
#include "tst_HovThreshold.moc"
