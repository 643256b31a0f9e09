#pragma once
// The view of a ConfigTreeModel: one tree view with a spin-box editor open in the given columns of
// every row (CommonSpinBoxDelegate), every row expanded after each rebuild of the tree, the columns
// sized to their contents and the widget asking for their width. The programs' trigger and channel
// widgets derive from it; one whose panel may be narrower than its columns keeps the first column,
// the rows' names, in place while the others scroll sideways (FrozenColumnTreeView).

#include <qem-daq/fsm/FsmState.h>

#include <QList>
#include <QWidget>

class CommonSpinBoxDelegate;
class QAbstractItemModel;
class QTreeView;
class QVBoxLayout;

class ConfigTreeWidget : public QWidget
{
    Q_OBJECT

public:
    enum class FirstColumn { Scrolls, StaysInPlace };

    explicit ConfigTreeWidget(QWidget *parent = nullptr, FirstColumn firstColumn = FirstColumn::Scrolls);
    ~ConfigTreeWidget() override;

    QTreeView *treeView() const { return m_treeView; }
    // As wide as every shown column needs: a tree view alone asks for the same width whatever its
    // columns, and a panel beside others would then show only the first few.
    QSize sizeHint() const override;
    CommonSpinBoxDelegate *delegate() const { return m_delegate; }

public slots:
    // Nothing: the widget follows the model's editable flag.
    void updateRemoteBlocking(bool remoteConnected);
    // Enabled in Error and Ready, otherwise only while Globals.editAnyState is set.
    void onFsmStateChange(const FsmState &state);
    void onModelReset();

protected:
    // Shows model with editors in editorColumns; the model's modelReset reopens them.
    void setTreeModel(QAbstractItemModel *model, const QList<int> &editorColumns);
    // Opens the editors of index's row and, depth first, of every row below it.
    virtual void addDelegate(const QModelIndex &index);

private:
    QVBoxLayout *m_layout;
    QTreeView *m_treeView;
    CommonSpinBoxDelegate *m_delegate;
    QList<int> m_editorColumns;
};
