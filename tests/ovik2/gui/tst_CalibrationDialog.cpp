// The calibration dialog: its form, when "Calibrate" and "Clear" are offered, and what the buttons do.

#include "gui/CalibrationDialog.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTreeView>
#include <QtTest>


class TestCalibrationDialog : public QObject
{
    Q_OBJECT

private slots:
    void form();
    void buttons_data();
    void buttons();
    void remoteStatusTakesEffectAtTheNextStateChange();
    void calibrateAsksClearClearsCloseCloses();
};

void TestCalibrationDialog::form()
{
    CalibrationDialog dialog;
    QCOMPARE(dialog.objectName(), QStringLiteral("CalibrationDialog"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Calibration data"));
    QCOMPARE(dialog.size(), QSize(800, 400));
    QVERIFY(dialog.isSizeGripEnabled());
    QCOMPARE(dialog.treeView()->model(), dialog.model);
    QCOMPARE(dialog.model->QObject::parent(), &dialog);
    QVERIFY(!dialog.treeView()->header()->stretchLastSection());
    QCOMPARE(dialog.treeView()->header()->sectionResizeMode(0), QHeaderView::ResizeToContents);
    QCOMPARE(dialog.treeView()->header()->sectionResizeMode(5), QHeaderView::ResizeToContents);
    QVERIFY(!dialog.remoteConnected);
    // Nothing is offered before the run state is known.
    QVERIFY(!dialog.calibrateButton()->isEnabled());
    QVERIFY(!dialog.clearButton()->isEnabled());
}

void TestCalibrationDialog::buttons_data()
{
    QTest::addColumn<FsmState>("state");
    QTest::addColumn<bool>("remote");
    QTest::addColumn<bool>("calibrate");
    QTest::addColumn<bool>("clear");
    const QList<FsmState> states{FsmState::NotReady, FsmState::Error,    FsmState::Ready,
                                 FsmState::Preparing, FsmState::Starting, FsmState::Running,
                                 FsmState::Stopping,  FsmState::Calibrating, FsmState::AdcSerDesCalibrating};
    for (FsmState state : states)
        for (bool remote : {false, true}) {
            const bool ready = state == FsmState::Ready;
            QTest::addRow("%s%s", qPrintable(fsmStateToString(state)), remote ? " peer" : "")
                << state << remote << (ready && !remote) << ready;
        }
}

void TestCalibrationDialog::buttons()
{
    QFETCH(FsmState, state);
    QFETCH(bool, remote);
    QFETCH(bool, calibrate);
    QFETCH(bool, clear);
    CalibrationDialog dialog;
    RemoteControlServerStatus status;
    status.connected = remote;
    dialog.onRemoteStatusUpdated(status);
    dialog.onFsmStateChange(state);
    QCOMPARE(dialog.calibrateButton()->isEnabled(), calibrate);
    QCOMPARE(dialog.clearButton()->isEnabled(), clear);
}

void TestCalibrationDialog::remoteStatusTakesEffectAtTheNextStateChange()
{
    CalibrationDialog dialog;
    dialog.onFsmStateChange(FsmState::Ready);
    QVERIFY(dialog.calibrateButton()->isEnabled());
    RemoteControlServerStatus status;
    status.connected = true;
    dialog.onRemoteStatusUpdated(status);
    QVERIFY(dialog.remoteConnected);
    QVERIFY(dialog.calibrateButton()->isEnabled());
    dialog.onFsmStateChange(FsmState::Ready);
    QVERIFY(!dialog.calibrateButton()->isEnabled());
    QVERIFY(dialog.clearButton()->isEnabled());
}

void TestCalibrationDialog::calibrateAsksClearClearsCloseCloses()
{
    CalibrationDialog dialog;
    dialog.onFsmStateChange(FsmState::Ready);
    const DeviceIndex board(0xD0, 5);
    DeviceIndexEnabledMap list;
    list.insert(board, DeviceIndexEnabled(board, true));
    dialog.model->setDeviceList(list);
    CalResult result;
    result.index = board;
    result.nCh = 2;
    CalConfig record;
    record.results.insert(board, result);
    dialog.model->setCalConfig(1, record);

    QSignalSpy start(&dialog, &CalibrationDialog::startCalibration);
    QTest::mouseClick(dialog.calibrateButton(), Qt::LeftButton);
    QCOMPARE(start.count(), 1);

    QSignalSpy sent(dialog.model, &CalibrationModel::calConfigChanged);
    QTest::mouseClick(dialog.clearButton(), Qt::LeftButton);
    QCOMPARE(sent.count(), 1);
    QCOMPARE(sent.at(0).at(0).value<CalConfig>().results.value(board).nCh, 0u);

    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("pushButtonClose")), Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
}

QTEST_MAIN(TestCalibrationDialog)
#include "tst_CalibrationDialog.moc"
