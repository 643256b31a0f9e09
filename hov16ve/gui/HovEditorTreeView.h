#pragma once
// Tree view of one of the counter unit's tables whose edit cells keep their editors open; the
// editors are opened again after every model reset. A subclass names its edit columns, each with
// its delegate, and may leave a column's editor out on some rows.

#include <QTreeView>
#include <QVector>

class HovEditorTreeView : public QTreeView
{
public:
    explicit HovEditorTreeView(QWidget *parent = nullptr);
    ~HovEditorTreeView() override;

    void setModel(QAbstractItemModel *model) override;

    // Opens the editors of `index`'s row (when valid) and of every row below it.
    void addDelegate(const QModelIndex &index);
    void onModelReset();

    // After every reset of the current model: every row expanded, then every column fitted to its
    // contents (the rows under a board count for the widths).
    void expandAndFitOnReset();

    // Fits every column to its contents and widens `dialog` (the view across its layout) until
    // the view shows every column whole; the screen fit bounds it afterwards.
    void widenToAllColumns(QWidget *dialog);

protected:
    struct EditorColumn
    {
        int column;
        QAbstractItemDelegate *delegate;
    };
    // In the order a row's editors open.
    void setEditorColumns(const QVector<EditorColumn> &columns) { m_editorColumns = columns; }
    // Whether the row of `index` gets an editor in `column`.
    virtual bool hasEditor(const QModelIndex &index, int column) const;
    void showEvent(QShowEvent *event) override;

private:
    QVector<EditorColumn> m_editorColumns;
    bool m_editorsPending = false; // the model was reset while the view was not shown
};
