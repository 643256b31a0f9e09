#pragma once
// A turn of the mouse wheel over a widget, delivered as the window system delivers it: to the
// deepest widget under the pointer, from where the application passes an unused wheel to the parents.

#include <QApplication>
#include <QWheelEvent>
#include <QWidget>
#include <QtTest/qtestspontaneevent.h>

inline void turnWheel(QWidget *widget, int notches = -1, QPoint pos = QPoint())
{
    if (pos.isNull())
        pos = widget->rect().center();
    QWidget *target = widget->childAt(pos);
    if (!target)
        target = widget;
    const QPoint local = target->mapFrom(widget, pos);
    QWheelEvent event(QPointF(local), QPointF(target->mapToGlobal(local)), QPoint(), QPoint(0, 120 * notches),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // Only a wheel from the window system goes on to the parents of a widget that leaves it.
    QSpontaneKeyEvent::setSpontaneous(&event);
    QApplication::sendEvent(target, &event);
}

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QStringList>

#include <qem-daq/gui/EditorWheelGuard.h>

// The editors inside `root` (spin boxes, combo boxes) that would take a stray wheel or commit a
// half-typed number: their object names (or class names), for a readable failure.
inline QStringList unguardedEditors(QWidget *root)
{
    QStringList names;
    const QList<QWidget *> widgets = root->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        auto *spin = qobject_cast<QAbstractSpinBox *>(widget);
        if (!spin && !qobject_cast<QComboBox *>(widget))
            continue;
        if (!EditorWheelGuard::isGuarded(widget) || widget->focusPolicy() != Qt::StrongFocus
            || (spin && spin->keyboardTracking()))
            names << (widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                                     : widget->objectName());
    }
    return names;
}
