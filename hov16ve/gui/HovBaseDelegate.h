#pragma once
// Base of the counter unit's item delegates: an editor's change is written back once per pass of
// the event loop (a zero-interval single-shot timer), with the newest value; a change in a second
// editor first writes the one still waiting.

#include <QItemDelegate>
#include <QPointer>

class QTimer;

class HovBaseDelegate : public QItemDelegate
{
    Q_OBJECT

public:
    explicit HovBaseDelegate(QObject *parent);
    ~HovBaseDelegate() override;

    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

    QWidget *pendingEditorWidget() const { return pendingEditor; }

public slots:
    // Connected to every editor's change signal.
    void dataChanged();
    void flushCommitData();

private:
    QTimer *commitTimer;
    QPointer<QWidget> pendingEditor; // reads null once the editor is gone
};
