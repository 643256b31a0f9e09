/*
 * Collects a widget tree into one list by recursion, appending to a single shared list.
 */
#include "listChildWidgetsRecursive.h"

#include <QWidget>

namespace {

void appendTree(QWidget *widget, QList<QWidget *> &out)
{
    out.append(widget);
    // A child that is no widget, such as a layout, is skipped with everything below it.
    for (QObject *child : widget->children())
        if (auto *childWidget = qobject_cast<QWidget *>(child))
            appendTree(childWidget, out);
}

} // namespace

QList<QWidget *> listChildWidgetsRecursive(QWidget *widget)
{
    QList<QWidget *> widgets;
    if (widget)
        appendTree(widget, widgets);
    return widgets;
}
