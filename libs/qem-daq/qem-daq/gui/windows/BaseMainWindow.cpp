#include "BaseMainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>

BaseMainWindow::BaseMainWindow(QWidget *parent) : QMainWindow(parent)
{
    statusBar();
}

BaseMainWindow::~BaseMainWindow() = default;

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
    }
    addMenuOptionsActions();
    addMenuToolsConfigureActions();
}

void BaseMainWindow::growToContents()
{
    QSize wanted = size().expandedTo(sizeHint());
    if (const QScreen *shown = screen())
        wanted = wanted.boundedTo(shown->availableGeometry().size());
    m_grownSize = wanted;
    if (wanted != size())
        resize(wanted);
}

bool BaseMainWindow::event(QEvent *event)
{
    const bool handled = QMainWindow::event(event);
    // The layout has taken the new size hints of the panels: follow them while the size is ours.
    if (event->type() == QEvent::LayoutRequest && !m_grownSize.isEmpty()) {
        if (size() == m_grownSize)
            growToContents();
        else
            m_grownSize = QSize();
    }
    return handled;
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
    saveSettings();
    QMainWindow::closeEvent(event);
}
