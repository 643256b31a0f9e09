#pragma once
// Spin boxes of the threshold table: millivolts in steps of 10.

#include "HovSpinBoxDelegate.h"

class HovThresholdDelegate : public HovSpinBoxDelegate
{
public:
    using HovSpinBoxDelegate::HovSpinBoxDelegate;

    SpinBoxParams getParams(int column) const override;
};
