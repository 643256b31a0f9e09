#include "PersistentEditors.h"

#include <QAbstractItemView>
#include <QLineEdit>

PersistentEditors::PersistentEditors(QAbstractItemView *view) : QObject(view), m_view(view)
{
    setObjectName(QStringLiteral("qemPersistentEditors"));
}

PersistentEditors *PersistentEditors::of(const QAbstractItemView *view)
{
    return view ? view->findChild<PersistentEditors *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

bool PersistentEditors::keepsInRows(const QAbstractItemView *view)
{
    return of(view) != nullptr;
}

void PersistentEditors::open(QAbstractItemView *view, const QModelIndex &cell)
{
    if (!view || !cell.isValid() || cell.model() != view->model() || view->isPersistentEditorOpen(cell))
        return;
    PersistentEditors *keeper = of(view);
    if (!keeper)
        keeper = new PersistentEditors(view);
    keeper->follow(view->model());
    view->openPersistentEditor(cell);
    if (QWidget *editor = view->indexWidget(cell)) {
        auto *text = qobject_cast<QLineEdit *>(editor);
        if (!text)
            text = editor->findChild<QLineEdit *>();
        if (text)
            text->deselect();
    }
    keeper->layOutLater();
}

void PersistentEditors::layOutRows(QAbstractItemView *view)
{
    PersistentEditors *keeper = of(view);
    if (!keeper || !keeper->m_layoutPending)
        return;
    keeper->m_layoutPending = false;
    // The heights measured before count no editor: measured again, the editors placed on them.
    view->doItemsLayout();
}

void PersistentEditors::layOutLater()
{
    if (m_layoutPending)
        return;
    m_layoutPending = true;
    QMetaObject::invokeMethod(this, [this] { layOutRows(m_view); }, Qt::QueuedConnection);
}

void PersistentEditors::follow(QAbstractItemModel *model)
{
    if (model == m_model)
        return;
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    connect(model, &QAbstractItemModel::dataChanged, this, &PersistentEditors::placeLater);
}

void PersistentEditors::placeLater()
{
    // The view measures a changed row again and moves the rows below it, not their editors. Queued:
    // the view takes the change first, whichever connected first.
    if (m_placePending)
        return;
    m_placePending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_placePending = false;
            // A protected slot of every view, which places each editor on its cell.
            QMetaObject::invokeMethod(m_view, "updateEditorGeometries");
        },
        Qt::QueuedConnection);
}
