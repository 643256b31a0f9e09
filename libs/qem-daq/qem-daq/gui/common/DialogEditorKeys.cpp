#include "DialogEditorKeys.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QVariant>

namespace {
const char *const InstalledProperty = "qemDialogEditorKeys";

bool isEnter(const QKeyEvent *key)
{
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier;
}

// What leaving the editor does: a spin box interprets its text, a delegate commits its editor.
void takeEdit(QWidget *editor)
{
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(editor))
        spin->interpretText();
    editor->clearFocus();
}
} // namespace

DialogEditorKeys::DialogEditorKeys(QObject *parent) : QObject(parent) {}

DialogEditorKeys *DialogEditorKeys::instance()
{
    // Lives with the application and filters its events from the first dialog on.
    static DialogEditorKeys *keys = [] {
        auto *made = new DialogEditorKeys(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(made);
        return made;
    }();
    return keys;
}

void DialogEditorKeys::install(QDialog *dialog)
{
    if (!dialog)
        return;
    instance();
    dialog->setProperty(InstalledProperty, true);
}

bool DialogEditorKeys::isInstalled(const QWidget *dialog)
{
    return dialog && dialog->property(InstalledProperty).toBool();
}

bool DialogEditorKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    const bool escape = key->matches(QKeySequence::Cancel);
    if (!escape && !isEnter(key))
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    auto *dialog = qobject_cast<QDialog *>(widget->window());
    if (!dialog || !isInstalled(dialog))
        return false;
    if (escape) {
        // The first to see it is the widget it was sent to: the editor.
        if (widget != dialog)
            takeEdit(widget);
        dialog->reject();
        return true;
    }
    if (widget != dialog) {
        // On its way up from the widget it was sent to: that one decides at the dialog.
        if (!m_enterFrom || !widget->isAncestorOf(m_enterFrom))
            m_enterFrom = widget;
        return false;
    }
    // What the editor left to the dialog would click the default button; a button's own is let through.
    const bool fromButton = qobject_cast<QAbstractButton *>(m_enterFrom.data());
    m_enterFrom = nullptr;
    return !fromButton;
}
