/*
 * Gathers the change signals of one event-loop pass into a single commitData. dataChanged() notes
 * the sending editor and starts the timer, and flushCommitData() emits for it; at most one editor
 * waits at a time.
 */
#include "HovBaseDelegate.h"

#include <QTimer>

HovBaseDelegate::HovBaseDelegate(QObject *parent) : QItemDelegate(parent), commitTimer(new QTimer(this))
{
    commitTimer->setSingleShot(true);
    commitTimer->setInterval(0);
    connect(commitTimer, &QTimer::timeout, this, &HovBaseDelegate::flushCommitData);
}

HovBaseDelegate::~HovBaseDelegate() = default;

void HovBaseDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                           const QModelIndex &) const
{
    editor->setGeometry(option.rect);
}

void HovBaseDelegate::dataChanged()
{
    // sender() is null on a direct call, which then does nothing.
    auto *editor = qobject_cast<QWidget *>(sender());
    if (!editor)
        return;
    // Already scheduled: the timer will take the newest value.
    if (pendingEditor && pendingEditor == editor)
        return;
    if (QWidget *waiting = pendingEditor) {
        pendingEditor = nullptr;
        emit commitData(waiting);
    }
    pendingEditor = editor;
    commitTimer->start();
}

void HovBaseDelegate::flushCommitData()
{
    if (QWidget *waiting = pendingEditor) {
        // Cleared before the emit, so a change raised during the commit is scheduled anew.
        pendingEditor = nullptr;
        emit commitData(waiting);
    }
}
