#pragma once
// Opens a cell's persistent editor as the counter unit's tables keep them: without the whole-text
// selection the view gives a newly opened editor, which an editor that stays open would show for good.

class QAbstractItemView;
class QModelIndex;

void openPersistentEditorUnselected(QAbstractItemView *view, const QModelIndex &cell);
