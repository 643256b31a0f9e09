#pragma once
// Editors a view keeps open in its cells (spin boxes, combo boxes), each on its own row. A view
// sizes a row for the editors open in it, but keeps the heights it measured before they opened, and
// moves no editor when a row's height changes later (its data changed): rows and editors would drift
// apart, and a number typed beside one row would go to another. Views open their editors here: the
// rows are then laid out again with the editors in them, and the editors follow their rows.

#include <QObject>
#include <QPointer>

class QAbstractItemModel;
class QAbstractItemView;
class QModelIndex;

class PersistentEditors : public QObject
{
    Q_OBJECT

public:
    // Opens the editor of `cell` unless one is open, without the whole-text selection the view gives
    // an opened editor (an editor that stays open would show it for good). The rows are laid out
    // again at layOutRows(), or on the next pass of the event loop.
    static void open(QAbstractItemView *view, const QModelIndex &cell);
    // Lays the rows out again now if editors opened since they last were: a view that opened a batch.
    static void layOutRows(QAbstractItemView *view);
    // True once the view's editors are kept in their rows (the first open() on it).
    static bool keepsInRows(const QAbstractItemView *view);

private:
    explicit PersistentEditors(QAbstractItemView *view);
    static PersistentEditors *of(const QAbstractItemView *view);
    void follow(QAbstractItemModel *model);
    void layOutLater();
    void placeLater();

    QAbstractItemView *m_view;
    QPointer<QAbstractItemModel> m_model;
    bool m_layoutPending = false;
    bool m_placePending = false;
};
