#pragma once
// One curve for the framework's plot widget.

#include <QMetaType>
#include <QPointF>
#include <QString>
#include <QVector>

struct WaveformData
{
    qint32 kind = 0;         // drawing kind, interpreted by the plot widget
    QVector<QPointF> points; // the curve
    QVector<qint64> values;  // further values handed to the plot widget as they are
    QString title;
};

Q_DECLARE_METATYPE(WaveformData)
