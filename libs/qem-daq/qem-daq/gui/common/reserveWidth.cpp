/*
 * Measures each text in the font the label has at the call, so a later font change needs another
 * call.
 */
#include "reserveWidth.h"

#include <QFontMetrics>
#include <QLabel>

#include <algorithm>

void reserveWidth(QLabel *label, const QStringList &widest)
{
    const QFontMetrics metrics(label->font());
    int text = 0;
    for (const QString &candidate : widest)
        text = std::max(text, metrics.horizontalAdvance(candidate));
    const QMargins margins = label->contentsMargins();
    // margin() lies on both sides of the text, inside the contents margins.
    label->setMinimumWidth(text + margins.left() + margins.right() + 2 * label->margin());
}
