#pragma once
// The view of the channel model: one tree with persistent spin boxes in the "In. shaper" and
// "In. delay" columns, every row expanded.

#include <qem-daq/fsm/FsmState.h>

#include <QModelIndex>
#include <QWidget>

class CommonSpinBoxDelegate;
class WoxKibChModel;
namespace Ui {
class WoxKibChWidget;
}

class WoxKibChWidget : public QWidget
{
    Q_OBJECT

public:
    explicit WoxKibChWidget(QWidget *parent = nullptr);
    ~WoxKibChWidget() override;

    WoxKibChModel *model() const { return m_model; }

public slots:
    void updateRemoteBlocking(bool remoteConnected);
    void onFsmStateChange(FsmState state);
    void onModelReset();

private:
    // Opens the spin boxes of the row of index (columns 1 and 2) unless open, then those of every
    // row below it, depth first; the invalid index stands for the whole tree.
    void addDelegate(const QModelIndex &index);

    Ui::WoxKibChWidget *ui;
    WoxKibChModel *m_model;
    CommonSpinBoxDelegate *m_delegate;
};
