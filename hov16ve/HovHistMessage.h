#pragma once
// The histogram message of one board: {"cur_time":T,"hov_hists":{"<id>":{...},...}}, byte for byte
// what Qt's JSON writer makes of it in compact form (keys in its sorted order), but written
// directly: a board's message can hold a million points, and building QJsonObjects for them is
// far too slow for one publication per second.

#include "HovDevHists.h"

#include <QByteArray>
#include <QMap>
#include <QString>

// The whole message. `titles` gives the title of each histogram that has one (empty titles are
// left out); `curTime` is the current time in seconds since 1970 UTC.
QByteArray hovHistsMessage(const HovDevHists &hists, const QMap<int, QString> &titles, quint32 curTime);
