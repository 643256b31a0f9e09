#pragma once
// The boards' counter tables, one tab per counter type (input, before/after errors, input after
// reduction). Reset asks the boards to clear their statistics; Ok closes the dialog.

#include <QDialog>

class QAbstractButton;
class QDialogButtonBox;
class QTabWidget;
class QTableView;
class RcCountersModel;

class YitKibCountersDialog : public QDialog
{
    Q_OBJECT
public:
    explicit YitKibCountersDialog(QWidget *parent = nullptr);
    ~YitKibCountersDialog() override;

    QTabWidget *tabWidget;
    QDialogButtonBox *buttonBox;
    QList<RcCountersModel *> models;
    QList<QTableView *> views;

signals:
    void clearStat() const;

private slots:
    void on_buttonBox_clicked(QAbstractButton *button);
};
