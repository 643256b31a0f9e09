#pragma once
// The histogram settings and gate counters of every board in a dialog, with a button that gives
// every histogram its default input channel.

#include <QDialog>

class HovHistModel;
class Ui_HovHistDialog;

class HovHistDialog : public QDialog
{
    Q_OBJECT

public:
    explicit HovHistDialog(QWidget *parent = nullptr);
    ~HovHistDialog() override;

    void setModel(HovHistModel *model);

signals:
    void resetConfigHistCh();

protected:
    // Opens wide enough for every column.
    void showEvent(QShowEvent *event) override;

private:
    Ui_HovHistDialog *ui;
};
