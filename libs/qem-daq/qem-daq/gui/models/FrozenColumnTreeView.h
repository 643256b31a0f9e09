#pragma once
// A tree view whose first column (the names of its rows) stays in place while the other columns
// scroll sideways, so a row can still be told by its name in a view narrower than its columns. A
// second tree view on the same model and selection, showing only that column, lies over the view's
// own: its rows (heights included), their expansion, the column's width and the vertical scroll
// follow the view; expanding or collapsing in either changes both; a wheel over the names scrolls
// the view. Editors, check boxes and delegates of the other columns stay the view's own. Persistent
// editors in the first column are not supported (the names cover them); left-to-right layouts only.

#include <QTreeView>

class FrozenColumnTreeView : public QTreeView
{
    Q_OBJECT

public:
    explicit FrozenColumnTreeView(QWidget *parent = nullptr);
    ~FrozenColumnTreeView() override;

    // The view of the names: no focus of its own (the focus goes to this view), no scroll bars.
    QTreeView *frozenColumnView() const { return m_names; }

    void setModel(QAbstractItemModel *model) override;
    void setSelectionModel(QItemSelectionModel *selectionModel) override;
    void setRootIndex(const QModelIndex &index) override;
    // A name needs no sideways scroll: the names show it. A cell is not left under the names.
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;

    // The height of `index`'s row as this view lays it out (0 when it is not laid out); the names'
    // rows take it, as editors in the other columns make a row taller than its name.
    int laidOutRowHeight(const QModelIndex &index) const;

protected:
    void updateGeometries() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void followLayout();
    void followLayoutLater();
    void followSettings();
    void placeNames();

    QTreeView *m_names = nullptr;
    QWidget *m_edge = nullptr; // the line between the names and the columns scrolled under them
    bool m_following = false;
    bool m_followPending = false;
    mutable int m_asked = 0; // inside laidOutRowHeight: a layout of this view must not lay out the names
};
