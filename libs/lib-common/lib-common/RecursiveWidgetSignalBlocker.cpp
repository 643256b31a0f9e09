#include "RecursiveWidgetSignalBlocker.h"

#include <lib-common/listChildWidgetsRecursive.h>

#include <QPointer>
#include <QWidget>

#include <new>

RecursiveWidgetSignalBlocker::RecursiveWidgetSignalBlocker(QWidget *widget)
{
    const QList<QWidget *> widgets = listChildWidgetsRecursive(widget);
    for (QWidget *w : widgets) {
        // A refresh may delete a widget of the tree (rebuilt check boxes): its blocker must then
        // not touch it, so the storage is freed without the restoring destructor.
        const QPointer<QWidget> alive(w);
        blockers.append(QSharedPointer<QSignalBlocker>(new QSignalBlocker(w), [alive](QSignalBlocker *blocker) {
            if (alive)
                delete blocker;
            else
                ::operator delete(blocker);
        }));
    }
}

RecursiveWidgetSignalBlocker::~RecursiveWidgetSignalBlocker()
{
    while (!blockers.isEmpty())
        blockers.removeLast();
}
