#pragma once
// Window base of the programs whose boards are found by discovery: it owns the discovery dialog,
// where the operator enables and disables boards, and opens it with actionDiscoverDialog().

#include "BaseMainWindow.h"

class DiscoverDialog;

class PnpBaseMainWindow : public BaseMainWindow
{
    Q_OBJECT

public:
    explicit PnpBaseMainWindow(QWidget *parent = nullptr);
    ~PnpBaseMainWindow() override;

    void setupMenu(QMenu *menuFile, QMenu *menuHelp, QMenu *menuOptions, QMenu *menuTools) override;

    DiscoverDialog *discoverDialog;
    QAction *actionDiscover = nullptr;

public slots:
    // Shows the discovery dialog.
    void actionDiscoverDialog();
};
