#pragma once
// The TTL input/output dialog: one editor for the 40-LVDS units, one for the 16-SFP units. Modeless;
// Close hides it and it keeps its contents.

#include <QDialog>

class GixTtlIoWidget;
namespace Ui {
class GixTtlIoDialog;
}

class GixTtlIoDialog : public QDialog
{
    Q_OBJECT

public:
    explicit GixTtlIoDialog(QWidget *parent = nullptr);
    ~GixTtlIoDialog() override;

    GixTtlIoWidget *widget40Lvds() const;
    GixTtlIoWidget *widget16Sfp() const;

private:
    Ui::GixTtlIoDialog *ui;
};
