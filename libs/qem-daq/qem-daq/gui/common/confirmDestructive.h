#pragma once
// Asks before an action that drops stored data: `question` names what goes, the `destroy` button
// does it, and "Keep", the default for Enter and Escape, keeps it. True only for `destroy`.

class QString;
class QWidget;

bool confirmDestructive(QWidget *parent, const QString &objectName, const QString &title, const QString &question,
                        const QString &destroy);
