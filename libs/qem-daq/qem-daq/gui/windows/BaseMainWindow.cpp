#include "BaseMainWindow.h"

#include "ContentScrollArea.h"
#include <qem-daq/gui/common/EditorWheelGuard.h>
#include <qem-daq/gui/common/ScreenFit.h>
#include <qem-daq/gui/common/widthForAllColumns.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDebug>
#include <QLayout>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {

// The client geometry a window or dialog had when it was closed (a window's also as restored from
// the settings): where it reopens.
const char ClosedGeometry[] = "qemClosedGeometry";
// Set once the window's views are watched for rows they hide.
const char ViewsWatched[] = "qemViewsWatched";

// True when a list, table or tree of the window (not the scroll area of contents larger than the
// screen) has rows below its visible ones.
bool viewHidesRows(const QWidget *window)
{
    const QList<QAbstractItemView *> views = window->findChildren<QAbstractItemView *>();
    for (const QAbstractItemView *view : views) {
        if (!view->isVisibleTo(window) || view->window() != window)
            continue;
        const QScrollBar *bar = view->verticalScrollBar();
        if (bar && bar->maximum() > 0 && view->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
            return true;
    }
    return false;
}

// Views that hold all their columns give up, widest first, the width the screen lacks: each then
// scrolls sideways inside itself, with the rest of the window in place. The layouts up to the window
// take it at once, so that the window's minimum can be asked again. Returns the width given up.
int narrowViewsHoldingAllColumns(QWidget *window, QWidget *contents, int lacking)
{
    QList<QAbstractItemView *> views;
    const QList<QAbstractItemView *> all = contents->findChildren<QAbstractItemView *>();
    for (QAbstractItemView *view : all)
        if (view->isVisibleTo(contents) && holdsAllColumns(view))
            views.append(view);
    std::stable_sort(views.begin(), views.end(),
                     [](const QWidget *a, const QWidget *b) { return a->minimumWidth() > b->minimumWidth(); });
    int given = 0;
    for (QAbstractItemView *view : views) {
        const int give = qMin(lacking - given, view->minimumWidth() - view->minimumSizeHint().width());
        if (give <= 0)
            break;
        capColumnsWidth(view, view->minimumWidth() - give);
        given += give;
        for (QWidget *holder = view->parentWidget(); holder; holder = holder->parentWidget()) {
            if (QLayout *layout = holder->layout())
                layout->activate();
            if (holder == window)
                break;
        }
    }
    return given;
}

} // namespace

BaseMainWindow::BaseMainWindow(QWidget *parent) : QMainWindow(parent)
{
    statusBar();
}

BaseMainWindow::~BaseMainWindow()
{
    // The views outlive this part of the window (QWidget deletes them later): their scroll bars
    // must not call back into it while they are hidden on the way out.
    const QList<QAbstractItemView *> views = findChildren<QAbstractItemView *>();
    for (QAbstractItemView *view : views)
        disconnect(view->verticalScrollBar(), nullptr, this, nullptr);
}

void BaseMainWindow::setupMenu(QMenu *menuFile, QMenu *menuHelp, QMenu *menuOptions, QMenu *menuTools)
{
    m_fileMenu = menuFile;
    m_helpMenu = menuHelp;
    m_optionsMenu = menuOptions;
    m_toolsMenu = menuTools;
    if (menuFile && !actionQuit) {
        if (!menuFile->actions().isEmpty())
            menuFile->addSeparator();
        actionQuit = menuFile->addAction(tr("&Quit"), this, &QWidget::close, QKeySequence::Quit);
        actionQuit->setObjectName(QStringLiteral("actionQuit"));
    }
    if (menuHelp && !actionAbout) {
        actionAbout = menuHelp->addAction(tr("&About..."), this, &BaseMainWindow::showAbout);
        actionAbout->setObjectName(QStringLiteral("actionAbout"));
    }
    if (menuTools && !m_configureMenu) {
        m_configureMenu = menuTools->addMenu(tr("Configure"));
        m_configureMenu->setObjectName(QStringLiteral("menuConfigure"));
        m_configureMenu->installEventFilter(this);
        updateConfigureMenuVisibility();
    }
    addMenuOptionsActions();
    addMenuToolsConfigureActions();
}

void BaseMainWindow::growToContents()
{
    QSize wanted = size().expandedTo(sizeHint());
    if (const QScreen *shown = screen()) {
        // The frame the window manager adds counts.
        const QMargins frame = ScreenFit::frameMargins(this);
        const QSize available = shown->availableGeometry().marginsRemoved(frame).size();
        // A view with more rows than it shows gets the screen's height: as many rows as fit.
        if (viewHidesRows(this))
            wanted.setHeight(available.height());
        wanted = wanted.boundedTo(available);
    }
    m_grownSize = wanted;
    m_grownSizes.append(wanted);
    if (m_grownSizes.size() > 4)
        m_grownSizes.removeFirst();
    if (wanted != size())
        resize(wanted);
}

bool BaseMainWindow::event(QEvent *event)
{
    if (event->type() == QEvent::Show) {
        // Editors of the window and of the dialogs it owns take the wheel only with focus.
        EditorWheelGuard::guardAll(this);
        scrollContentsLargerThanScreen();
        // With the frame known (the window manager adds it once mapped), contents may need to
        // scroll after all.
        ScreenFit::fitWhenFramed(this, property(ClosedGeometry).toRect(), [this] { scrollContentsLargerThanScreen(); });
        // A view that fills beyond its rows while the window follows its contents lets it grow.
        if (!property(ViewsWatched).toBool()) {
            setProperty(ViewsWatched, true);
            const QList<QAbstractItemView *> views = findChildren<QAbstractItemView *>();
            for (QAbstractItemView *view : views)
                connect(view->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
                    if (followsContents())
                        growToContents();
                });
        }
        const QList<QDialog *> dialogs = findChildren<QDialog *>();
        for (QDialog *dialog : dialogs)
            dialog->installEventFilter(this);
    }
    const bool handled = QMainWindow::event(event);
    // The layout has taken the new size hints of the panels: follow them while the size is ours.
    if (event->type() == QEvent::LayoutRequest && !m_grownSize.isEmpty()) {
        if (followsContents())
            growToContents();
        else
            m_grownSize = QSize();
    }
    // Contents that grew beyond the screen as the boards reported go into a scroll area.
    if (event->type() == QEvent::LayoutRequest && isVisible()) {
        const bool scrolled = scrollContentsLargerThanScreen();
        if (std::exchange(m_fitWhenLaidOut, false) || scrolled)
            ScreenFit::fitIntoScreen(this);
    }
    return handled;
}

bool BaseMainWindow::followsContents() const
{
    // The window system may report a size asked for before the last one after it: that is still
    // the window's own, not the operator's.
    return !m_grownSize.isEmpty() && (size() == m_grownSize || m_grownSizes.contains(size()));
}

bool BaseMainWindow::scrollContentsLargerThanScreen()
{
    const QScreen *shown = screen();
    QWidget *contents = centralWidget();
    if (!shown || !contents)
        return false;
    // The frame the window system adds counts (known once the window is shown).
    const QMargins frame = ScreenFit::frameMargins(this);
    const QSize available = shown->availableGeometry().size() - QSize(frame.left() + frame.right(), frame.top() + frame.bottom());
    if (qobject_cast<ContentScrollArea *>(contents)) {
        // Scrolling already; a frame learnt since leaves less room.
        if (minimumWidth() > available.width() || minimumHeight() > available.height())
            setMinimumSize(minimumSize().boundedTo(available));
        return false;
    }
    QSize needed = minimumSizeHint().expandedTo(minimumSize());
    // Contents too tall scroll anyway, sideways as well: the views keep all their columns then.
    if (needed.width() > available.width() && needed.height() <= available.height()
        && narrowViewsHoldingAllColumns(this, contents, needed.width() - available.width()) > 0) {
        // The window may be wider than it has to be now: fitted at the next layout request.
        m_fitWhenLaidOut = true;
        needed = minimumSizeHint().expandedTo(minimumSize());
    }
    if (needed.width() <= available.width() && needed.height() <= available.height())
        return false;
    auto *area = new ContentScrollArea;
    area->setObjectName(QStringLiteral("centralScrollArea"));
    // Taken from the window it is hidden: shown again inside the area.
    contents = takeCentralWidget();
    area->setWidget(contents);
    contents->show();
    setCentralWidget(area);
    area->show(); // the window's children were shown before
    if (minimumWidth() > available.width() || minimumHeight() > available.height())
        setMinimumSize(minimumSize().boundedTo(available));
    return true;
}

void BaseMainWindow::fitIntoScreen()
{
    // Contents that need more than the screen has scroll inside the window.
    scrollContentsLargerThanScreen();
    ScreenFit::fitIntoScreen(this);
}

bool BaseMainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // A dialog of the window opens inside the screen too, and reopens where it was closed.
    if (auto *dialog = qobject_cast<QDialog *>(watched)) {
        if (event->type() == QEvent::Show)
            ScreenFit::fitWhenFramed(dialog, dialog->property(ClosedGeometry).toRect());
        else if (event->type() == QEvent::Hide && !dialog->isMinimized())
            dialog->setProperty(ClosedGeometry, dialog->geometry());
    }
    if (watched == m_configureMenu
        && (event->type() == QEvent::ActionAdded || event->type() == QEvent::ActionRemoved
            || event->type() == QEvent::ActionChanged)) {
        updateConfigureMenuVisibility();
    }
    return QMainWindow::eventFilter(watched, event);
}

void BaseMainWindow::updateConfigureMenuVisibility()
{
    if (!m_configureMenu)
        return;
    bool any = false;
    const QList<QAction *> actions = m_configureMenu->actions();
    for (const QAction *action : actions)
        any = any || (action->isVisible() && !action->isSeparator());
    m_configureMenu->menuAction()->setVisible(any);
}

void BaseMainWindow::addMenuOptionsActions() {}

void BaseMainWindow::addMenuToolsConfigureActions() {}

QString BaseMainWindow::aboutText() const
{
    return tr("<h3>%1</h3><p>Version %2</p>")
        .arg(QApplication::applicationName().toHtmlEscaped(), QApplication::applicationVersion().toHtmlEscaped());
}

void BaseMainWindow::showAbout()
{
    QMessageBox::about(this, tr("About %1").arg(QApplication::applicationName()), aboutText());
}

QList<QAction *> BaseMainWindow::actionsNamed(const QString &text) const
{
    QList<QAction *> result;
    const QList<QAction *> all = findChildren<QAction *>();
    for (QAction *action : all) {
        QString plain = action->text();
        plain.remove(QLatin1Char('&'));
        if (plain == text)
            result.append(action);
    }
    return result;
}

void BaseMainWindow::saveAppGuiSettings(QSettings &) const {}

void BaseMainWindow::loadAppGuiSettings(const QSettings &) {}

void BaseMainWindow::loadSettings()
{
    QSettings settings;
    const QString prefix = m_settingsGroupName + QLatin1Char('/');
    const QByteArray geometry = settings.value(prefix + QStringLiteral("geometry")).toByteArray();
    if (!geometry.isEmpty() && !restoreGeometry(geometry))
        qWarning().noquote() << QStringLiteral("Stored window geometry not usable, ignored");
    const QByteArray state = settings.value(prefix + QStringLiteral("windowState")).toByteArray();
    if (!state.isEmpty() && !restoreState(state, 0))
        qWarning().noquote() << QStringLiteral("Stored window state not usable, ignored");
    // The window reopens with the client geometry it had (the stored frame may not be the one the
    // window manager draws); one stored on a larger screen, or another arrangement of screens, is
    // brought inside.
    if (!geometry.isEmpty() && !isMaximized() && !isFullScreen())
        setProperty(ClosedGeometry, ScreenFit::savedClientGeometry(geometry));
    if (isVisible())
        ScreenFit::fitWhenFramed(this, property(ClosedGeometry).toRect());
    loadAppGuiSettings(settings);
    m_settingsLoaded = true;
}

void BaseMainWindow::saveSettings() const
{
    QSettings settings;
    settings.beginGroup(m_settingsGroupName);
    settings.setValue(QStringLiteral("geometry"), saveGeometry());
    settings.setValue(QStringLiteral("windowState"), saveState(0));
    settings.endGroup();
    saveAppGuiSettings(settings);
    settings.sync();
    if (settings.status() != QSettings::NoError)
        qWarning().noquote() << QStringLiteral("Window settings not saved to %1").arg(settings.fileName());
}

void BaseMainWindow::closeEvent(QCloseEvent *event)
{
    if (!isMaximized() && !isFullScreen() && !isMinimized())
        setProperty(ClosedGeometry, geometry());
    saveSettings();
    QMainWindow::closeEvent(event);
}
