#pragma once
// Base of every program window: the standard menu entries and the window settings. The settings
// live in the default QSettings store: the base keeps "MainWindow/geometry" and
// "MainWindow/windowState" and hands the program loadAppGuiSettings / saveAppGuiSettings a store
// at top level (no group open). Loading waits for loadSettings(), which the signal router queues
// once the wiring is done (so after the derived constructor); saving happens on close.

#include <QList>
#include <QMainWindow>
#include <QSize>

class QAction;
class QMenu;
class QSettings;

class BaseMainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit BaseMainWindow(QWidget *parent = nullptr);
    ~BaseMainWindow() override;

    // Adds the standard entries to the menus a form made (any may be null) and calls the menu hooks
    // addMenuOptionsActions() and addMenuToolsConfigureActions(). Called once, after setupUi.
    virtual void setupMenu(QMenu *menuFile, QMenu *menuHelp, QMenu *menuOptions, QMenu *menuTools);

    // Grows the window from its form's size to the size its layout asks for, within the screen's
    // free area, and goes on growing with its contents (panels filling as the boards report) until
    // its size is set otherwise: by the operator or by the stored geometry. Called after setupUi.
    void growToContents();
    // Brings the window inside its screen's free area; contents whose minimum is larger than the
    // screen go into a scroll area. Done at every show; dialogs of the window are brought inside at
    // their show.
    void fitIntoScreen();

    virtual void saveAppGuiSettings(QSettings &settings) const;
    virtual void loadAppGuiSettings(const QSettings &settings);

    // The group of the window's own settings.
    QString settingsGroupName() const { return m_settingsGroupName; }
    bool areSettingsLoaded() const { return m_settingsLoaded; }

    QMenu *fileMenu() const { return m_fileMenu; }
    QMenu *helpMenu() const { return m_helpMenu; }
    QMenu *optionsMenu() const { return m_optionsMenu; }
    QMenu *toolsMenu() const { return m_toolsMenu; }
    // The "Configure" submenu of Tools, made by setupMenu when a Tools menu is given; it is shown
    // only while it holds a visible action.
    QMenu *configureMenu() const { return m_configureMenu; }

public slots:
    // Restores geometry and window state, then loadAppGuiSettings.
    void loadSettings();
    // Writes geometry and window state, then saveAppGuiSettings.
    void saveSettings() const;
    void showAbout();

protected:
    // Menu hooks, called by setupMenu; overrides call the base first.
    virtual void addMenuOptionsActions();
    virtual void addMenuToolsConfigureActions();
    virtual QString aboutText() const;

    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    // The window's actions whose text reads `text` (accelerator marks ignored).
    QList<QAction *> actionsNamed(const QString &text) const;

    QAction *actionAbout = nullptr;
    QAction *actionQuit = nullptr;

private:
    void updateConfigureMenuVisibility();
    // Puts the central widget into a scroll area when its minimum exceeds the screen, once the views
    // that hold all their columns have given up what they can; true if done.
    bool scrollContentsLargerThanScreen();
    // True while the size is the one growToContents gave (the operator has not sized the window).
    bool followsContents() const;

    QString m_settingsGroupName = QStringLiteral("MainWindow");
    QMenu *m_fileMenu = nullptr;
    QMenu *m_helpMenu = nullptr;
    QMenu *m_optionsMenu = nullptr;
    QMenu *m_toolsMenu = nullptr;
    QMenu *m_configureMenu = nullptr;
    bool m_settingsLoaded = false;
    // The size growToContents last gave the window; empty when it does not follow its contents.
    QSize m_grownSize;
    // The last sizes growToContents asked for.
    QList<QSize> m_grownSizes;
    // Views gave up width for the screen: the window is fitted at the next layout request.
    bool m_fitWhenLaidOut = false;
};
