#pragma once
// A floating-point spin box for a stored value (see HeldValueBox).

#include "HeldValueBox.h"

#include <QDoubleSpinBox>

class HeldValueDoubleSpinBox : public HeldValueBox<QDoubleSpinBox, double, double>
{
    Q_OBJECT

public:
    using HeldValueBox::HeldValueBox;
};
