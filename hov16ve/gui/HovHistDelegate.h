#pragma once
// Spin boxes of the histogram table: look-up tables (columns below 6), input channel (6), plot
// slice time (above 6).

#include "HovSpinBoxDelegate.h"

class HovHistDelegate : public HovSpinBoxDelegate
{
public:
    using HovSpinBoxDelegate::HovSpinBoxDelegate;

    SpinBoxParams getParams(int column) const override;
};
