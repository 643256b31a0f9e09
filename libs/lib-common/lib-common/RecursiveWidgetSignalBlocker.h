#pragma once
// Scope guard that silences a widget and every widget below it while a routine fills controls, and
// gives each widget its former blocking state back when it goes.

#include <QList>
#include <QSharedPointer>
#include <QSignalBlocker>

class QWidget;

class RecursiveWidgetSignalBlocker
{
public:
    explicit RecursiveWidgetSignalBlocker(QWidget *widget);
    ~RecursiveWidgetSignalBlocker();

private:
    Q_DISABLE_COPY(RecursiveWidgetSignalBlocker)

    // One blocker per listed widget, in list order; released last-listed first.
    QList<QSharedPointer<QSignalBlocker>> blockers;
};
