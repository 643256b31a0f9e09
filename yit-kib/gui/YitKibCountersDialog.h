#pragma once
// The boards' counter tables, one tab per counter type (input, before/after errors, input after
// reduction). Reset asks the boards to clear their statistics; Ok closes the dialog. Each page names
// the board its numbers belong to.

#include <lib-common/DeviceIndex.h>

#include <QDialog>

class QAbstractButton;
class QDialogButtonBox;
class QLabel;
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
    QList<QLabel *> boardLabels; // above each page's table

    // "Counters of board YIT-KIB-2"; a text of its own before any board reported.
    static QString boardText(const DeviceIndex &index);

signals:
    void clearStat() const;

private slots:
    void on_buttonBox_clicked(QAbstractButton *button);
};
