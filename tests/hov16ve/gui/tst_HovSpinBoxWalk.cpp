// Every spin box of the qem-hov16ve window and of each dialog it owns, walked as the operator types: its
// maximum + 1 and minimum - 1 with real keys and Enter, the value read back from the box and from
// the configuration dispatcher (tests/support/SpinBoxWalk.h). No box stores the digits that happened
// to fit, none holds a range other than the one it clamps to, no dialog hides at Enter. Enter in an
// editor of the histogram dialog and in the log-integral dialog's "Markers" takes the edit and the
// dialog stays; Escape from an editor of the thresholds or histogram dialog takes the edit and hides
// the dialog, as its button does.
// Before that, each box as the window opens shows the widest number of its range whole
// (tests/support/SpinBoxWidths.h).

#include "HovCore.h"
#include "config/HovConfigDispatcher.h"
#include "gui/HovHistDialog.h"
#include "gui/HovLogIntegralDialog.h"
#include "gui/HovMainWindow.h"
#include "gui/HovThresholdDialog.h"

#include "Desktop.h"
#include "SpinBoxWalk.h"
#include "SpinBoxWidths.h"

#include <qem-daq/fsm/DravnetDeviceMgrFsm.h>

#include <lib-common/Globals.h>
#include <qem-daq/config/RecordJson.h>
#include <qem-daq/options/FrameworkOptions.h>

#include <QAction>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QSettings>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QtTest>

#include <memory>

class tst_HovSpinBoxWalk : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // Before the walk types into them: every box as the program opens it.
    void everySpinBoxShowsItsWidestNumber();
    void walkEverySpinBox();
    void enterInAnEditorKeepsTheDialog_data();
    void enterInAnEditorKeepsTheDialog();
    void escapeFromAnEditorHidesTheDialog_data();
    void escapeFromAnEditorHidesTheDialog();
    // On a desktop with a window manager: the editor clicked into, as the operator does.
    void desktopEnterAndEscapeInTheDialogs();

private:
    static SpinBoxWalk::Store stored()
    {
        return SpinBoxWalk::flattened(appConfigToJson(HovConfigDispatcher::instance()->getAppConfigCache()));
    }
    // A number inside the box's range other than the one it shows.
    static int otherNumber(const QAbstractSpinBox *box)
    {
        const int middle = int((box->property("minimum").toDouble() + box->property("maximum").toDouble()) / 2);
        return middle == int(SpinBoxWalk::valueOf(box)) ? middle + 1 : middle;
    }
    // The dialog opened as the operator opens it, and an editor of it on show that can take another number.
    QAbstractSpinBox *openDialog(const QString &which, QDialog **dialog);

    QTemporaryDir m_dir;
    HovMainWindow *m_window = nullptr;
    std::unique_ptr<HovCore> m_core;
};

void tst_HovSpinBoxWalk::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QCoreApplication::setApplicationName(QStringLiteral("tst_HovSpinBoxWalk"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.filePath(QStringLiteral("settings")));
    Globals::instance().daqModule = DaqModule::Hov16veProgram;
    FrameworkOptions &options = FrameworkOptions::instance();
    options.dbPath = m_dir.filePath(QStringLiteral("config.sqlite"));
    options.rcPort = 0;
    options.simulate = QStringLiteral("1");
    // As the entry function: the window first, then the core.
    m_window = new HovMainWindow();
    m_window->show();
    m_core = std::make_unique<HovCore>();
    QTRY_VERIFY_WITH_TIMEOUT(m_core->fsm->getState() == FsmState::Ready && m_window->curDevice.isValid(), 20000);
}

void tst_HovSpinBoxWalk::cleanupTestCase()
{
    m_core.reset();
    delete m_window;
    FrameworkOptions::instance().simulate.clear();
}

void tst_HovSpinBoxWalk::everySpinBoxShowsItsWidestNumber()
{
    const SpinBoxWidths::Report report = SpinBoxWidths::measureProgram(m_window);
    QVERIFY(report.measured > 0);
    QVERIFY2(report.cuts.isEmpty(), qPrintable(report.cuts.join(QLatin1Char('\n'))));
}

void tst_HovSpinBoxWalk::walkEverySpinBox()
{
    const SpinBoxWalk::Report report = SpinBoxWalk::walkProgram(m_window, [] {
        return SpinBoxWalk::flattened(appConfigToJson(HovConfigDispatcher::instance()->getAppConfigCache()));
    });
    qInfo().noquote() << SpinBoxWalk::summary(report);
    QVERIFY(report.walked > 0);
    QVERIFY2(report.problems.isEmpty(), qPrintable(SpinBoxWalk::problems(report)));
}

QAbstractSpinBox *tst_HovSpinBoxWalk::openDialog(const QString &which, QDialog **dialog)
{
    if (which == QLatin1String("thresholds")) {
        *dialog = m_window->thresholdDialog;
        m_window->findChild<QAction *>(QStringLiteral("actionThreshold_dialog"))->trigger();
    } else if (which == QLatin1String("histograms")) {
        *dialog = m_window->histDialog;
        m_window->findChild<QAction *>(QStringLiteral("actionHist"))->trigger();
    } else {
        *dialog = m_window->logIntDialog;
        m_window->logIntDialog->show();
    }
    if (!QTest::qWaitForWindowExposed(*dialog))
        return nullptr;
    if (which == QLatin1String("markers"))
        return (*dialog)->findChild<QAbstractSpinBox *>(QStringLiteral("spinBoxCnt"));
    auto *view = (*dialog)->findChild<QAbstractItemView *>();
    for (QAbstractSpinBox *box : view->findChildren<QAbstractSpinBox *>())
        if (box->isVisible() && box->isEnabled() && !box->isReadOnly()
            && box->property("maximum").toDouble() > box->property("minimum").toDouble())
            return box;
    return nullptr;
}

void tst_HovSpinBoxWalk::enterInAnEditorKeepsTheDialog_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::newRow("histograms") << "histograms";
    QTest::newRow("markers") << "markers";
}

void tst_HovSpinBoxWalk::enterInAnEditorKeepsTheDialog()
{
    QFETCH(QString, dialog);
    QDialog *shown = nullptr;
    QAbstractSpinBox *box = openDialog(dialog, &shown);
    QVERIFY(box);
    const auto hide = qScopeGuard([shown] { shown->hide(); });
    QSignalSpy markers(m_window->logIntDialog, &HovLogIntegralDialog::logIntConfigChanged);
    const SpinBoxWalk::Store before = stored();
    const int typed = otherNumber(box);
    SpinBoxWalk::type(box, SpinBoxWalk::typedText(box, typed));
    QVERIFY2(shown->isVisible(), qPrintable(SpinBoxWalk::describe(box)));
    QCOMPARE(SpinBoxWalk::valueOf(box), double(typed));
    if (dialog == QLatin1String("markers"))
        QTRY_VERIFY(!markers.isEmpty()); // the markers' configuration went out
    else
        QTRY_VERIFY(stored() != before);
}

void tst_HovSpinBoxWalk::escapeFromAnEditorHidesTheDialog_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::newRow("thresholds") << "thresholds";
    QTest::newRow("histograms") << "histograms";
}

void tst_HovSpinBoxWalk::escapeFromAnEditorHidesTheDialog()
{
    QFETCH(QString, dialog);
    QDialog *shown = nullptr;
    QAbstractSpinBox *box = openDialog(dialog, &shown);
    QVERIFY(box);
    const auto hide = qScopeGuard([shown] { shown->hide(); });
    const SpinBoxWalk::Store before = stored();
    const int typed = otherNumber(box);
    QApplication::setActiveWindow(shown);
    box->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(box->hasFocus());
    box->selectAll();
    QTest::keyClicks(box, SpinBoxWalk::typedText(box, typed));
    QTest::keyClick(box, Qt::Key_Escape);
    QTRY_VERIFY(!shown->isVisible());
    // The edit was taken on the way.
    QCOMPARE(SpinBoxWalk::valueOf(box), double(typed));
    QTRY_VERIFY(stored() != before);
}

void tst_HovSpinBoxWalk::desktopEnterAndEscapeInTheDialogs()
{
    QEM_DESKTOP_ONLY();
    for (const QString &which : {QStringLiteral("histograms"), QStringLiteral("markers"), QStringLiteral("thresholds")}) {
        QDialog *shown = nullptr;
        QAbstractSpinBox *box = openDialog(which, &shown);
        QVERIFY2(box, qPrintable(which));
        QCOMPARE(Desktop::showFramed(shown), QString());
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(box->width() / 3, box->height() / 2));
        QTRY_VERIFY2(box->hasFocus(), qPrintable(which));
        box->selectAll();
        QTest::keyClicks(box, SpinBoxWalk::typedText(box, otherNumber(box)));
        QTest::keyClick(box, Qt::Key_Return);
        SpinBoxWalk::settle(shown);
        QVERIFY2(shown->isVisible(), qPrintable(which + QStringLiteral(": hidden at Enter")));
        QVERIFY(Desktop::saveShot(shown, QStringLiteral("hov16ve"), QStringLiteral("keys-%1-after-enter").arg(which)));
        if (which == QLatin1String("markers")) {
            shown->hide();
            continue;
        }
        QTest::keyClicks(box, SpinBoxWalk::typedText(box, otherNumber(box)));
        QTest::keyClick(box, Qt::Key_Escape);
        QTRY_VERIFY2(!shown->isVisible(), qPrintable(which + QStringLiteral(": shown after Escape")));
    }
}

QTEST_MAIN(tst_HovSpinBoxWalk)
#include "tst_HovSpinBoxWalk.moc"
