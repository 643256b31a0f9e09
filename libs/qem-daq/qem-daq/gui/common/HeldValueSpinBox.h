#pragma once
// An integer spin box for a stored value (see HeldValueBox); a held value beyond int, as a 32-bit
// unsigned store can hold, is shown as it is too.

#include "HeldValueBox.h"

#include <QSpinBox>

class HeldValueSpinBox : public HeldValueBox<QSpinBox, int, qint64>
{
    Q_OBJECT

public:
    using HeldValueBox::HeldValueBox;
};
