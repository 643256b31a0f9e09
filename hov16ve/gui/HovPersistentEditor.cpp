/*
 * Opens the editor, then deselects the first line edit found inside it, if there is one.
 */
#include "HovPersistentEditor.h"

#include <QAbstractItemView>
#include <QLineEdit>

void openPersistentEditorUnselected(QAbstractItemView *view, const QModelIndex &cell)
{
    view->openPersistentEditor(cell);
    if (QWidget *editor = view->indexWidget(cell))
        if (auto *text = editor->findChild<QLineEdit *>())
            text->deselect();
}
