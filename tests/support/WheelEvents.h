#pragma once
// A turn of the mouse wheel over a widget, as the window system delivers it (a spontaneous event)
// to the widget under the pointer; and the editors of a window that would take a stray wheel or a
// number typed past their range.

#include <qem-daq/gui/common/EditorWheelGuard.h>
#include <qem-daq/gui/common/HeldValueDoubleSpinBox.h>
#include <qem-daq/gui/common/HeldValueSpinBox.h>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QStringList>
#include <QWheelEvent>
#include <QWidget>
#include <QtTest/qtestspontaneevent.h>

inline void turnWheel(QWidget *widget, int notches = -1, QPoint pos = QPoint())
{
    if (pos.isNull())
        pos = widget->rect().center();
    QWheelEvent event(QPointF(pos), QPointF(widget->mapToGlobal(pos)), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&event);
    QApplication::sendEvent(widget, &event);
}

// The editors inside `root` (spin boxes, combo boxes) that would take a stray wheel, commit a
// half-typed number or cut a number typed past the range (a spin box that is not the framework's):
// their object names (or class names), for a readable failure.
inline QStringList unguardedEditors(QWidget *root)
{
    QStringList names;
    const QList<QWidget *> widgets = root->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        auto *spin = qobject_cast<QAbstractSpinBox *>(widget);
        if (!spin && !qobject_cast<QComboBox *>(widget))
            continue;
        const bool clamps = !spin || qobject_cast<HeldValueSpinBox *>(widget) || qobject_cast<HeldValueDoubleSpinBox *>(widget)
            || qobject_cast<QDateTimeEdit *>(widget);
        if (!EditorWheelGuard::isGuarded(widget) || widget->focusPolicy() != Qt::StrongFocus
            || (spin && spin->keyboardTracking()) || !clamps)
            names << (widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                                     : widget->objectName());
    }
    return names;
}
