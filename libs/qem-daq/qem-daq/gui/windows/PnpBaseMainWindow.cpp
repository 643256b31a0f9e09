/*
 * Puts one discovery dialog, made with the window and owned by it, behind a Tools entry, so every
 * opening shows that same dialog.
 */
#include "PnpBaseMainWindow.h"

#include <qem-daq/gui/dialogs/DiscoverDialog.h>

#include <QAction>
#include <QMenu>

PnpBaseMainWindow::PnpBaseMainWindow(QWidget *parent) : BaseMainWindow(parent), discoverDialog(new DiscoverDialog(this)) {}

PnpBaseMainWindow::~PnpBaseMainWindow() = default;

void PnpBaseMainWindow::setupMenu(QMenu *menuFile, QMenu *menuHelp, QMenu *menuOptions, QMenu *menuTools)
{
    if (menuTools && !actionDiscover) {
        actionDiscover = menuTools->addAction(tr("Discover devices..."), this, &PnpBaseMainWindow::actionDiscoverDialog);
        actionDiscover->setObjectName(QStringLiteral("actionDiscoverDialog"));
    }
    // The base comes last, so the Configure submenu it adds stands below this entry.
    BaseMainWindow::setupMenu(menuFile, menuHelp, menuOptions, menuTools);
}

void PnpBaseMainWindow::actionDiscoverDialog()
{
    discoverDialog->show();
    discoverDialog->raise();
    discoverDialog->activateWindow();
}
