#pragma once
// The text of the "Channel map help" page: the HTML of the channel map resource, read as UTF-8 up
// to the first zero byte, or a short note when the resource is empty or missing.

#include <QString>

inline const QString channelMapResource = QStringLiteral(":/channelMap.html");

QString channelMapPageText(const QString &path = channelMapResource);
