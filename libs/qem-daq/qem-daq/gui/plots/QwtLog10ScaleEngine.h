#pragma once
// A base-10 logarithmic scale engine under the name plot code asks for; the Qwt release in use
// offers the engine with a base argument only.

#include <qwt_global.h>
#include <qwt_scale_engine.h>

#if QWT_VERSION >= 0x060100
class QwtLog10ScaleEngine : public QwtLogScaleEngine
{
public:
    QwtLog10ScaleEngine() : QwtLogScaleEngine(10) {}
};
#endif
