#include "EditorWheelGuard.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QVariant>
#include <QWheelEvent>
#include <QWidget>

namespace {

const char *const guardedProperty = "qemWheelGuarded";

bool isEditor(const QWidget *widget)
{
    return qobject_cast<const QAbstractSpinBox *>(widget) || qobject_cast<const QComboBox *>(widget)
        || qobject_cast<const QAbstractSlider *>(widget);
}

// The view the editor sits in: the tree, table or scrolled form that a wheel over it should scroll.
QAbstractScrollArea *enclosingView(const QWidget *editor)
{
    for (QWidget *parent = editor->parentWidget(); parent; parent = parent->parentWidget())
        if (auto *view = qobject_cast<QAbstractScrollArea *>(parent))
            return view;
    return nullptr;
}

} // namespace

EditorWheelGuard::EditorWheelGuard(QObject *parent) : QObject(parent) {}

EditorWheelGuard *EditorWheelGuard::instance()
{
    // Lives with the application; editors made before it exists are not guarded by it.
    static EditorWheelGuard *guard = new EditorWheelGuard(QCoreApplication::instance());
    return guard;
}

void EditorWheelGuard::guard(QWidget *editor)
{
    if (!editor || !isEditor(editor) || isGuarded(editor))
        return;
    // Scroll bars belong to their view: they scroll it with the wheel, focus or not.
    if (qobject_cast<QAbstractSlider *>(editor) && editor->inherits("QScrollBar"))
        return;
    editor->setFocusPolicy(Qt::StrongFocus);
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(editor))
        spin->setKeyboardTracking(false);
    editor->installEventFilter(instance());
    editor->setProperty(guardedProperty, true);
}

void EditorWheelGuard::guardAll(QWidget *root)
{
    if (!root)
        return;
    guard(root);
    const QList<QWidget *> children = root->findChildren<QWidget *>();
    for (QWidget *child : children)
        guard(child);
}

bool EditorWheelGuard::isGuarded(const QWidget *editor)
{
    return editor && editor->property(guardedProperty).toBool();
}

bool EditorWheelGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Wheel) {
        auto *editor = static_cast<QWidget *>(watched);
        if (!editor->hasFocus()) {
            // Not the editor's: the view under it scrolls.
            if (QAbstractScrollArea *view = enclosingView(editor)) {
                const auto *wheel = static_cast<QWheelEvent *>(event);
                QWidget *viewport = view->viewport();
                QWheelEvent scroll(viewport->mapFromGlobal(wheel->globalPosition().toPoint()), wheel->globalPosition(),
                                   wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(), wheel->modifiers(),
                                   wheel->phase(), wheel->inverted(), wheel->source());
                QCoreApplication::sendEvent(viewport, &scroll);
            }
            event->accept();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
