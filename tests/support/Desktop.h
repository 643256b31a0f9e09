#pragma once
// Tests of how windows lie on a real desktop: an X server with a window manager, which adds a frame
// (title bar, borders) known only once a window is mapped. A test function named desktop* runs there
// (tests/support/desktop.sh at 1366x768 and 1920x1080, the CTest entries <dir>/<name>@<size>);
// offscreen it skips. Pictures of the screen under a window, frame included, are saved as
// screenshots/<program>/desktop-<size>/<name>.png in the build tree.

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QScrollBar>
#include <QDialog>
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QMargins>
#include <algorithm>
#include <optional>
#include <QScreen>
#include <QString>
#include <QWidget>
#include <QtTest>

#include <qem-daq/gui/common/widthForAllColumns.h>

namespace Desktop {

inline QString size() { return qEnvironmentVariable("QEM_DESKTOP_SIZE"); }

inline bool active() { return QGuiApplication::platformName() == QLatin1String("xcb") && !size().isEmpty(); }

inline QString text(const QRect &rect)
{
    return QStringLiteral("%1x%2+%3+%4").arg(rect.width()).arg(rect.height()).arg(rect.x()).arg(rect.y());
}

// The frame the window manager announces on the window (_NET_FRAME_EXTENTS, read with xprop),
// empty while it has not framed it.
inline std::optional<QMargins> frameExtents(const QWidget *window)
{
    if (!window->isVisible() || !window->testAttribute(Qt::WA_WState_Created))
        return std::nullopt;
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window->internalWinId()),
                                          QStringLiteral("_NET_FRAME_EXTENTS")});
    if (!xprop.waitForFinished(10000))
        return std::nullopt;
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)")).match(QString::fromLatin1(xprop.readAll()));
    if (!match.hasMatch())
        return std::nullopt;
    // left, right, top, bottom
    return QMargins(match.captured(1).toInt(), match.captured(3).toInt(), match.captured(2).toInt(), match.captured(4).toInt());
}

// True once the window manager has framed the shown window.
inline bool framed(const QWidget *window) { return frameExtents(window).has_value(); }

// Where the X server has the window's client area (read with xwininfo), empty when it cannot tell.
inline std::optional<QRect> serverGeometry(const QWidget *window)
{
    if (!window->isVisible() || !window->testAttribute(Qt::WA_WState_Created))
        return std::nullopt;
    QProcess xwininfo;
    xwininfo.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window->internalWinId())});
    if (!xwininfo.waitForFinished(10000))
        return std::nullopt;
    const QString out = QString::fromLatin1(xwininfo.readAll());
    const auto field = [&out](const char *name) -> std::optional<int> {
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("%1: +(-?\\d+)").arg(QLatin1String(name))).match(out);
        return m.hasMatch() ? std::optional<int>(m.captured(1).toInt()) : std::nullopt;
    };
    const auto x = field("Absolute upper-left X"), y = field("Absolute upper-left Y");
    const auto w = field("Width"), h = field("Height");
    if (!x || !y || !w || !h)
        return std::nullopt;
    return QRect(*x, *y, *w, *h);
}

// True once the window is framed and Qt has taken in where the window manager put it: its geometry
// is the X server's. Until then a geometry read is the one asked for, which the frame may still move.
inline bool placed(const QWidget *window)
{
    return framed(window) && serverGeometry(window) == window->geometry();
}

// The window's frame on the screen: its client geometry and the frame the window manager drew.
inline QRect frameGeometry(const QWidget *window)
{
    return window->geometry().marginsAdded(frameExtents(window).value_or(QMargins()));
}

// Empty when the frame of the window lies inside its screen's free area; else what is wrong.
inline QString fitProblem(const QWidget *window)
{
    const QRect available = window->screen()->availableGeometry();
    const QRect frame = frameGeometry(window);
    if (available.contains(frame))
        return QString();
    return QStringLiteral("%1 (frame %2, needs at least %3x%4) outside the free area %5 of the screen")
        .arg(window->objectName().isEmpty() ? QString::fromLatin1(window->metaObject()->className()) : window->objectName(),
             text(frame))
        .arg(window->minimumSizeHint().width())
        .arg(window->minimumSizeHint().height())
        .arg(text(available));
}

// Saves the screen under the window's frame.
inline bool saveShot(const QWidget *window, const QString &program, const QString &name)
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots/") + program
        + QStringLiteral("/desktop-") + size();
    if (!QDir().mkpath(dir))
        return false;
    QCoreApplication::processEvents();
    const QRect frame = frameGeometry(window);
    const QPixmap shot = window->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    return shot.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Shows the window (if hidden) and waits until it is framed and its fit is done; empty when its frame
// then lies inside the free area, else what is wrong.
inline QString showFramed(QWidget *window)
{
    if (!window->isVisible())
        window->show();
    if (!QTest::qWaitFor([window] { return placed(window); }, 10000))
        return QStringLiteral("%1 never framed where Qt has it (at %2, the X server at %3)")
            .arg(QString::fromLatin1(window->metaObject()->className()), text(window->geometry()),
                 text(serverGeometry(window).value_or(QRect())));
    (void)QTest::qWaitFor([window] { return fitProblem(window).isEmpty(); }, 10000);
    return fitProblem(window);
}

// Closes the dialog and shows it again, twice: empty when it came back where it was closed, else
// what is wrong.
inline QString reopenProblem(QWidget *dialog, const QString &name, const QString &when)
{
    const QRect closed = dialog->geometry();
    for (int showing = 1; showing <= 2; ++showing) {
        dialog->close();
        (void)QTest::qWaitFor([dialog] { return !dialog->isVisible(); }, 3000);
        dialog->show();
        const QString again = showFramed(dialog);
        if (!again.isEmpty())
            return again;
        (void)QTest::qWaitFor([dialog, closed] { return dialog->geometry() == closed; }, 1000);
        QTest::qWait(50);
        if (dialog->geometry() != closed)
            return QStringLiteral("%1 %2: closed at %3, reopened at %4 (showing %5)")
                .arg(name, when, text(closed), text(dialog->geometry()))
                .arg(showing);
    }
    return QString();
}

// The dialog opens inside the free area and reopens where it was closed, as it opened and after
// the operator put it elsewhere; a picture of it is saved. Empty, or what is wrong.
inline QString dialogProblem(QWidget *dialog, const QString &program, const QString &name)
{
    const QString opened = showFramed(dialog);
    saveShot(dialog, program, name);
    if (!opened.isEmpty())
        return opened;
    QString problem = reopenProblem(dialog, name, QStringLiteral("as opened"));
    if (problem.isEmpty()) {
        // Put elsewhere, as the operator would drag it; where it lands is where it was closed.
        const QRect available = dialog->screen()->availableGeometry();
        const QRect frame = frameGeometry(dialog);
        const QPoint spot = available.topLeft()
            + QPoint((available.width() - frame.width()) / 3, (available.height() - frame.height()) / 3);
        const QMargins extents = frameExtents(dialog).value_or(QMargins());
        dialog->setGeometry(QRect(spot + QPoint(extents.left(), extents.top()), dialog->size()));
        (void)QTest::qWaitFor([dialog, spot] { return placed(dialog) && frameGeometry(dialog).topLeft() == spot; }, 10000);
        problem = reopenProblem(dialog, name, QStringLiteral("moved"));
    }
    dialog->close();
    return problem;
}

// The window shown framed inside the free area, its views given the room, its contents not
// scrolling as a whole; a picture saved as <name>.png.
inline QStringList windowProblems(QWidget *window, const QString &program, const QString &name)
{
    QStringList problems;
    const QString shown = showFramed(window);
    saveShot(window, program, name);
    if (!shown.isEmpty())
        problems << shown;
    // The window follows its views as the boards fill them: what follows is judged once it has had
    // the time to (a loaded machine takes longer), or at once when nothing is wrong.
    const auto layoutProblems = [window] {
        QStringList found;
        // The spare height goes to the views: none hides rows while the screen has room below.
        const int room = window->screen()->availableGeometry().bottom() - frameGeometry(window).bottom();
        const QList<QAbstractItemView *> views = window->findChildren<QAbstractItemView *>();
        for (const QAbstractItemView *view : views) {
            if (view->isVisible() && view->window() == window && view->verticalScrollBar()->maximum() > 0 && room >= 20)
                found << QStringLiteral("%1 hides rows while the screen has %2 px free below the window")
                             .arg(view->objectName().isEmpty() ? QString::fromLatin1(view->metaObject()->className()) : view->objectName())
                             .arg(room);
        }
        // The contents fit without scrolling as a whole: a view too wide for the screen scrolls itself.
        if (window->findChild<QWidget *>(QStringLiteral("centralScrollArea")))
            found << QStringLiteral("the window's contents scroll (minimum %1x%2)")
                         .arg(window->minimumSizeHint().width())
                         .arg(window->minimumSizeHint().height());
        // A view that holds all its columns shows them whole while the screen has room beside the window.
        const int roomRight = window->screen()->availableGeometry().right() - frameGeometry(window).right();
        for (const QAbstractItemView *view : views) {
            if (view->isVisible() && view->window() == window && holdsAllColumns(view)
                && view->horizontalScrollBar()->maximum() > 0 && roomRight >= 20)
                found << QStringLiteral("%1 cuts its columns while the screen has %2 px free beside the window")
                             .arg(view->objectName().isEmpty() ? QString::fromLatin1(view->metaObject()->className()) : view->objectName())
                             .arg(roomRight);
        }
        return found;
    };
    (void)QTest::qWaitFor([&layoutProblems] { return layoutProblems().isEmpty(); }, 3000);
    problems << layoutProblems();
    return problems;
}

// windowProblems, and every dialog the window owns shown framed inside the free area and
// reopening where it was closed; pictures saved as dialog-<object name>.png.
inline QStringList windowAndDialogProblems(QWidget *window, const QString &program, const QString &name)
{
    QStringList problems = windowProblems(window, program, name);
    const QList<QDialog *> dialogs = window->findChildren<QDialog *>(QString(), Qt::FindDirectChildrenOnly);
    for (QDialog *dialog : dialogs) {
        const QString dialogName = QStringLiteral("dialog-")
            + (dialog->objectName().isEmpty() ? QString::fromLatin1(dialog->metaObject()->className()) : dialog->objectName());
        const QString problem = dialogProblem(dialog, program, dialogName);
        if (!problem.isEmpty())
            problems << problem;
    }
    return problems;
}

// The widths a window takes while it is watched (every resize it gets), to tell whether it widened
// itself.
class WidthWatch : public QObject
{
public:
    explicit WidthWatch(QWidget *window) : m_window(window), m_widest(window->width())
    {
        window->installEventFilter(this);
    }
    int widest() const { return m_widest; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Resize)
            m_widest = std::max(m_widest, m_window->width());
        return false;
    }

private:
    QWidget *m_window;
    int m_widest;
};

} // namespace Desktop

// Skips a desktop test offscreen.
#define QEM_DESKTOP_ONLY()                                                                             \
    do {                                                                                              \
        if (!Desktop::active())                                                                       \
            QSKIP("runs on an X server with a window manager: the CTest entries <dir>/<name>@<size>"); \
    } while (false)

// Shows a window and waits until it is framed and its fit done (the window settles).
#define QEM_SHOW_FRAMED(window)                                                                        \
    do {                                                                                              \
        (window)->show();                                                                             \
        QVERIFY(QTest::qWaitForWindowExposed(window));                                                \
        QTRY_VERIFY_WITH_TIMEOUT(Desktop::framed(window), 10000);                                     \
        QTest::qWait(0);                                                                              \
    } while (false)
