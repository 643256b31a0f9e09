#pragma once
// Editors open in a view that do not sit on their own row: each shown editor's middle must lie
// inside the rectangle the view gives its cell. Empty when every one does; else which, and where.

#include <QAbstractItemView>
#include <QModelIndex>
#include <QStringList>
#include <QWidget>

namespace EditorRows {

inline void collect(const QAbstractItemView *view, const QModelIndex &parent, QStringList &problems, int &shown)
{
    const QAbstractItemModel *model = view->model();
    for (int row = 0; row < model->rowCount(parent); ++row) {
        for (int column = 0; column < model->columnCount(parent); ++column) {
            const QModelIndex cell = model->index(row, column, parent);
            const QWidget *editor = view->indexWidget(cell);
            const QRect rect = view->visualRect(cell);
            if (editor && editor->isVisible() && rect.intersects(view->viewport()->rect())) {
                ++shown;
                if (!rect.contains(editor->geometry().center()))
                    problems << QStringLiteral("row %1 (%2), column %3: editor at y %4..%5, its row at y %6..%7")
                                    .arg(row)
                                    .arg(model->index(row, 0, parent).data().toString())
                                    .arg(column)
                                    .arg(editor->geometry().top())
                                    .arg(editor->geometry().bottom())
                                    .arg(rect.top())
                                    .arg(rect.bottom());
            }
        }
        collect(view, model->index(row, 0, parent), problems, shown);
    }
}

// `least` editors at least must be on show (a view that shows none proves nothing).
inline QStringList problems(const QAbstractItemView *view, int least = 1)
{
    QStringList found;
    int shown = 0;
    if (view->model())
        collect(view, QModelIndex(), found, shown);
    if (shown < least)
        found << QStringLiteral("%1 editors on show, %2 expected at least").arg(shown).arg(least);
    return found;
}

} // namespace EditorRows
