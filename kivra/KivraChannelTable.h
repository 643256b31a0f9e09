#pragma once
// The channel table of the 64-channel digitizer's input board: ADC channel to PCB channel (both
// from 1), the ADC channels of the signals 1 to 9 of every input connector X1 to X7, and the word
// that names a group of eight channels.

#include <QMap>
#include <QString>
#include <QVector>

extern const QMap<int, int> adcToPcbChannel;
// connectorAdcChannels[k][s]: the ADC channel of signal s + 1 of connector X(k + 1).
extern const QVector<QVector<int>> connectorAdcChannels;
inline const QString octalGroupLabel = QStringLiteral("Octal");
