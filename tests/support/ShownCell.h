#pragma once
// The cell a person sees at a point of a view: that of whichever item view's viewport lies on top
// there (a view laid over another, an editor inside one), not what the view underneath would say.

#include <QAbstractItemView>
#include <QModelIndex>
#include <QPoint>
#include <QWidget>

inline QModelIndex shownCell(QWidget *view, QPoint point)
{
    for (QWidget *widget = view->childAt(point); widget && widget != view; widget = widget->parentWidget()) {
        auto *owner = qobject_cast<QAbstractItemView *>(widget->parentWidget());
        if (owner && owner->viewport() == widget)
            return owner->indexAt(widget->mapFrom(view, point));
    }
    return QModelIndex();
}
