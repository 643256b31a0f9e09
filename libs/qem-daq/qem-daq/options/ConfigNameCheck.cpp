/*
 * Both functions go through a name one UTF-16 unit at a time: one returns the text of the first
 * broken rule, the other rewrites the name for display.
 */
#include "ConfigNameCheck.h"

QString configNameError(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("the name is empty");
    if (name.size() > maxConfigNameLength)
        return QStringLiteral("the name is longer than %1 characters").arg(maxConfigNameLength);
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("the name contains a control character");
        if (c == QLatin1Char('/') || c == QLatin1Char('+') || c == QLatin1Char('#'))
            return QStringLiteral("the name contains '%1'").arg(c);
    }
    return QString();
}

QString printableName(const QString &name)
{
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        // Such characters lie below U+00A0, so two hex digits are enough: a tab becomes \x09.
        if (c.category() == QChar::Other_Control)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}
