// The calibration dialog: its form, when "Calibrate" and "Clear" are offered, and what the buttons
// do; "Clear" asks first, naming the boards, and keeps their calibration unless told otherwise.

#include "gui/CalibrationDialog.h"

#include "MessageCapture.h"
#include "QuestionAnswer.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTreeView>
#include <QtTest>


// Drives a CalibrationDialog through its slots and with simulated mouse clicks, then checks button
// states, emitted signals, the record held by the dialog's model and the log. The remote status is
// merely stored when it arrives; the buttons follow at the next onFsmStateChange, so the order of
// these two calls decides what a test sees. Boards reach the dialog through its model, as a device
// list plus a calibration record. "Clear" opens a question that holds up the click, so its answer
// has to be arranged beforehand with answerNextQuestion.
class TestCalibrationDialog : public QObject
{
    Q_OBJECT

private slots:
    void form();
    void buttons_data();
    void buttons();
    void remoteStatusTakesEffectAtTheNextStateChange();
    void calibrateAsksClearClearsCloseCloses();
    void clearAsksFirst_data();
    void clearAsksFirst();
};

namespace {

// Two boards with two calibrated channels each; the second one is disabled unless `bothEnabled`.
void fillTwoBoards(CalibrationDialog &dialog, bool bothEnabled)
{
    DeviceIndexEnabledMap list;
    CalConfig record;
    for (const DeviceIndex &board : {DeviceIndex(0xD0, 5), DeviceIndex(0xD0, 6)}) {
        // With `bothEnabled` false, serial 5 yields true and serial 6 yields false, so the record
        // also holds a result for a board that "Clear" has to leave alone.
        list.insert(board, DeviceIndexEnabled(board, bothEnabled || board.serial == 5));
        CalResult result;
        result.index = board;
        // The channel count is the mark the tests read back: 2 means the calibration was kept, 0
        // that it was emptied. No baselines are needed for that.
        result.nCh = 2;
        record.results.insert(board, result);
    }
    // Both halves are needed: the list says which boards are enabled, the record says what
    // calibration they have.
    dialog.model->setDeviceList(list);
    dialog.model->setCalConfig(1, record);
}

} // namespace

void TestCalibrationDialog::form()
{
    CalibrationDialog dialog;
    QCOMPARE(dialog.objectName(), QStringLiteral("CalibrationDialog"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Calibration data"));
    QCOMPARE(dialog.size(), QSize(800, 400));
    QVERIFY(dialog.isSizeGripEnabled());
    QCOMPARE(dialog.treeView()->model(), dialog.model);
    // The qualified name picks QObject's ownership parent instead of the model's parent(index),
    // which answers for tree items. Ownership by the dialog means the model is deleted with it.
    QCOMPARE(dialog.model->QObject::parent(), &dialog);
    QVERIFY(!dialog.treeView()->header()->stretchLastSection());
    // Sections 0 and 5 are the first and the last of the table's six columns.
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
            // Ready without a peer gives true for both buttons, Ready with a peer gives false for
            // "Calibrate" and true for "Clear", and the other eight states give false for both.
            const bool ready = state == FsmState::Ready;
            // The " peer" suffix keeps the two rows of a state apart in the test report and lets
            // one of them be run by its tag.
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
    // The status has to come before the state: the buttons are worked out in onFsmStateChange from
    // the connection flag stored here.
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
    // Still enabled: the connection has been noted, but no state change has come yet to apply it.
    QVERIFY(dialog.calibrateButton()->isEnabled());
    // Ready is sent a second time on purpose. The dialog must work out its buttons again even when
    // the state is the one it already has.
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
    ShownQuestion question;
    // Armed before the click, because the question keeps mouseClick from returning until it has
    // been answered.
    answerNextQuestion(QStringLiteral("Clear"), &question);
    QTest::mouseClick(dialog.clearButton(), Qt::LeftButton);
    QVERIFY(question.shown);
    QCOMPARE(sent.count(), 1);
    // The signal's first argument is the whole record, from which the cleared board is looked up;
    // its channel count went from 2 to 0.
    QCOMPARE(sent.at(0).at(0).value<CalConfig>().results.value(board).nCh, 0u);

    // The dialog has to be on screen first; a dialog that was never shown is not visible either,
    // and the last check would hold without the button doing anything.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("pushButtonClose")), Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
}

// The question names the enabled boards, the ones that lose their calibration; Enter, Escape and
// "Keep" keep it (nothing sent, nothing logged); "Clear" empties them and logs it at info level.
void TestCalibrationDialog::clearAsksFirst_data()
{
    QTest::addColumn<bool>("bothEnabled");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("cleared");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("logged");
    const QString one = QStringLiteral("Clear the calibration of board %1? This cannot be undone.")
                            .arg(DeviceIndex(0xD0, 5).toString());
    // The count in the text is a fixed 2, matching the boards with serials 5 and 6 that
    // fillTwoBoards enables in the rows using this text.
    const QString two = QStringLiteral("Clear the calibration of the 2 boards %1, %2? This cannot be undone.")
                            .arg(DeviceIndex(0xD0, 5).toString(), DeviceIndex(0xD0, 6).toString());
    // Plain literals may be streamed into the QString columns, since Qt Test converts a const char
    // * to QString. Board 6 is disabled in this row, so the question speaks of one board.
    QTest::newRow("Enter keeps") << false << "" << false << one << "";
    QTest::newRow("Keep keeps") << true << "Keep" << false << two << "";
    QTest::newRow("Clear, one board") << false << "Clear" << true << one
                                      << QStringLiteral("Calibration cleared for board %1").arg(DeviceIndex(0xD0, 5).toString());
    QTest::newRow("Clear, two boards") << true << "Clear" << true << two
                                       << QStringLiteral("Calibration cleared for boards %1, %2")
                                              .arg(DeviceIndex(0xD0, 5).toString(), DeviceIndex(0xD0, 6).toString());
}

void TestCalibrationDialog::clearAsksFirst()
{
    QFETCH(bool, bothEnabled);
    QFETCH(QString, answer);
    QFETCH(bool, cleared);
    QFETCH(QString, question);
    QFETCH(QString, logged);
    CalibrationDialog dialog;
    // "Clear" is enabled in Ready alone, and a click on a disabled button would never bring up the
    // question.
    dialog.onFsmStateChange(FsmState::Ready);
    fillTwoBoards(dialog, bothEnabled);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The spy and the log capture start after the boards are filled in, so they hold what the
    // click causes and nothing from the preparation.
    QSignalSpy sent(dialog.model, &CalibrationModel::calConfigChanged);
    MessageCapture log;
    ShownQuestion shown;
    answerNextQuestion(answer, &shown);
    QTest::mouseClick(dialog.clearButton(), Qt::LeftButton);
    // Checked first, since the title, text and buttons below mean something only if a question was
    // really shown.
    QVERIFY(shown.shown);
    QCOMPARE(shown.title, QStringLiteral("Clear calibration"));
    QCOMPARE(shown.text, question);
    QCOMPARE(shown.defaultButton, QStringLiteral("Keep"));
    QCOMPARE(shown.escapeButton, QStringLiteral("Keep"));
    // Of the four rows only "Clear, two boards" gets here, so the picture is written once and
    // shows the longer question.
    if (bothEnabled && cleared) {
        const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots/ovik2");
        // mkpath also succeeds when the directory already exists, so repeated runs pass.
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(shown.image.save(dir + QStringLiteral("/calibration-clear-question.png")));
    }
    QCOMPARE(sent.count(), cleared ? 1 : 0);
    const CalConfig &held = dialog.model->getCalConfig();
    QCOMPARE(held.results.value(DeviceIndex(0xD0, 5)).nCh, cleared ? 0u : 2u);
    // A disabled board keeps its calibration whatever the answer.
    QCOMPARE(held.results.value(DeviceIndex(0xD0, 6)).nCh, cleared && bothEnabled ? 0u : 2u);
    // The filter drops unrelated info messages. Comparing whole lists then demands exactly one
    // line for a clearing, even with two boards, and none when the calibration is kept.
    const QStringList info = log.messages(QtInfoMsg).filter(QStringLiteral("Calibration cleared"));
    QCOMPARE(info, logged.isEmpty() ? QStringList() : QStringList{logged});
}

// Supplies main() with an application object for the widgets. The .moc file is included below
// because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(TestCalibrationDialog)
#include "tst_CalibrationDialog.moc"
