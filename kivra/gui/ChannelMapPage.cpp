/*
 * Reads the whole file into memory before decoding; a file whose first byte is zero counts as
 * empty, and one that cannot be opened as missing.
 */
#include "ChannelMapPage.h"

#include <QFile>

QString channelMapPageText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<b>There is no channel map file.</b>");
    QByteArray bytes = file.readAll();
    file.close();
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    const QString text = QString::fromUtf8(bytes);
    return text.isEmpty() ? QStringLiteral("<b>Channel map file is empty.</b>") : text;
}
