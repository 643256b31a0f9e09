#pragma once
// The store's warning in a program window's status bar, read whole on a desktop (Desktop.h): at the
// window's smallest width and at 1366 px, with the longest warnings the store gives together (a
// damaged file, and a version of a name as long as names go loaded after skipped ones). Every other
// text of the status bar is checked whole as well; pictures are saved as <name>-<width>.png.

#include "Desktop.h"

#include <qem-daq/gui/windows/ReadoutAppMainWindow.h>

#include <QLabel>
#include <QStatusBar>

namespace StatusBarFit {

inline QString damagedWarning()
{
    return QStringLiteral("Damaged store: newest readable version shown, changes are not kept");
}

inline QString skippedWarning()
{
    const QString name = QStringLiteral("north-hall-beam-test-2026-with-all-sixteen-boards-and-the-veto"); // 64
    return QStringLiteral("Version '%1/2147483647' loaded: the 8 newest stored versions cannot be read").arg(name);
}

// Empty when the label's text lies whole inside the label and inside what the window shows of it.
inline QString cutProblem(const QWidget *window, const QLabel *label)
{
    const QRect room = label->contentsRect();
    const int flags = int(label->alignment()) | (label->wordWrap() ? int(Qt::TextWordWrap) : 0);
    const QRect needed = label->fontMetrics().boundingRect(room, flags, label->text());
    QRect shown(label->mapTo(window, QPoint()), label->size());
    for (const QWidget *holder = label->parentWidget(); holder && holder != window; holder = holder->parentWidget())
        shown &= QRect(holder->mapTo(window, QPoint()), holder->size());
    shown &= window->rect();
    const QRect neededInWindow = needed.translated(label->mapTo(window, QPoint()));
    if (room.contains(needed) && shown.contains(neededInWindow))
        return QString();
    return QStringLiteral("'%1' cut: it needs %2, the label has %3 and %4 of it is shown")
        .arg(label->text(), Desktop::text(neededInWindow), Desktop::text(QRect(label->mapTo(window, QPoint()), room.size())),
             Desktop::text(shown));
}

// What is wrong with the status bar's texts at the window's present width; empty when nothing is.
inline QStringList textProblems(const ReadoutAppMainWindow *window, const QString &warning)
{
    QStringList problems;
    bool found = false;
    const QList<QLabel *> labels = window->statusBar()->findChildren<QLabel *>();
    for (const QLabel *label : labels) {
        if (!label->isVisibleTo(window) || label->text().isEmpty())
            continue;
        const bool isWarning = label->toolTip() == warning || label->text().startsWith(damagedWarning().left(14));
        found = found || isWarning;
        if (isWarning && label->text() != warning)
            problems << QStringLiteral("the warning reads '%1', not '%2'").arg(label->text(), warning);
        const QString cut = cutProblem(window, label);
        if (!cut.isEmpty())
            problems << cut;
    }
    if (!found)
        problems << QStringLiteral("no warning in the status bar");
    return problems;
}

// Shows the longest warnings in the (shown, framed) window and reads the status bar at its smallest
// width and at 1366 px (the screen's width when less, the smallest when more); the window's
// smallest width stays what it was without them. Empty when all is read whole.
inline QStringList warningProblems(ReadoutAppMainWindow *window, const QString &program, const QString &name)
{
    QStringList problems;
    const int smallest = window->minimumSizeHint().expandedTo(window->minimumSize()).width();
    window->setStoreWarning(damagedWarning());
    window->setVersionWarning(skippedWarning());
    const QString warning = damagedWarning() + QStringLiteral("; ") + skippedWarning();
    QCoreApplication::sendPostedEvents();
    const int smallestNow = window->minimumSizeHint().expandedTo(window->minimumSize()).width();
    if (smallestNow != smallest)
        problems << QStringLiteral("the warning makes the window's smallest width %1 instead of %2").arg(smallestNow).arg(smallest);
    const QMargins frame = Desktop::frameExtents(window).value_or(QMargins());
    const int screenWidth = window->screen()->availableGeometry().width() - frame.left() - frame.right();
    // 1366 px where the window can be as narrow (else its contents scroll on such a screen).
    const int wide = qMax(smallestNow, qMin(1366, screenWidth));
    for (const int width : {smallestNow, wide}) {
        window->resize(width, window->height());
        (void)QTest::qWaitFor([window, width] { return window->width() == width; }, 5000);
        if (window->width() != width) {
            problems << QStringLiteral("the window takes %1 px, not %2").arg(window->width()).arg(width);
            continue;
        }
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        Desktop::saveShot(window, program, QStringLiteral("%1-%2").arg(name).arg(width));
        for (const QString &problem : textProblems(window, warning))
            problems << QStringLiteral("at %1 px: %2").arg(width).arg(problem);
    }
    window->setStoreWarning(QString());
    window->setVersionWarning(QString());
    return problems;
}

} // namespace StatusBarFit
