#include "DialogEditorKeys.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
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
    QWidget *focus = QApplication::focusWidget();
    if (!focus || focus->window() != dialog)
        focus = widget;
    if (escape) {
        if (focus != dialog)
            takeEdit(focus);
        dialog->reject();
        return true;
    }
    // Enter: the editor takes it first; what it leaves to the dialog would click the default button.
    if (widget != dialog || qobject_cast<QAbstractButton *>(focus))
        return false;
    return true;
}
