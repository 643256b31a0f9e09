/*
 * Gives disabled placeholder text the disabled text colour, application-wide.
 */
#include "LockedEditorLook.h"

#include <QApplication>

QPalette withLockedEditorLook(QPalette palette)
{
    palette.setColor(QPalette::Disabled, QPalette::PlaceholderText, palette.color(QPalette::Disabled, QPalette::Text));
    return palette;
}

void applyLockedEditorLook()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    const QPalette current = QApplication::palette();
    const QPalette locked = withLockedEditorLook(current);
    // Once the colours agree, a repeated call sends the widgets no palette change.
    if (locked != current)
        QApplication::setPalette(locked);
}
