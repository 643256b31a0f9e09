#include "HeldValueBox.h"

#include <QColor>
#include <QCoreApplication>
#include <QPalette>
#include <QVariant>

namespace {
const char *const MarkedProperty = "heldValueOutsideRange";
const char *const OwnPaletteProperty = "heldValueOwnPalette";
const char *const OwnToolTipProperty = "heldValueOwnToolTip";

// The windows' warning colours: orange, light orange while disabled.
const QColor MarkColour(0xFF, 0x88, 0x00);
const QColor DisabledMarkColour(0xFF, 0xCC, 0x44);
}

namespace HeldValueMark {

QString toolTip(const QString &held, const QString &minimum, const QString &maximum)
{
    return QCoreApplication::translate("HeldValueBox", "Held value %1 lies outside the range %2 to %3; an edit is limited to the range")
        .arg(held, minimum, maximum);
}

void mark(QAbstractSpinBox *box, const QString &held, const QString &minimum, const QString &maximum)
{
    if (!isMarked(box)) {
        box->setProperty(OwnPaletteProperty, box->testAttribute(Qt::WA_SetPalette) ? QVariant(box->palette()) : QVariant());
        box->setProperty(OwnToolTipProperty, box->toolTip());
        box->setProperty(MarkedProperty, true);
    }
    QPalette palette = box->palette();
    for (const QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText}) {
        palette.setColor(QPalette::Active, role, MarkColour);
        palette.setColor(QPalette::Inactive, role, MarkColour);
        palette.setColor(QPalette::Disabled, role, DisabledMarkColour);
    }
    box->setPalette(palette);
    box->setToolTip(toolTip(held, minimum, maximum));
}

void unmark(QAbstractSpinBox *box)
{
    if (!isMarked(box))
        return;
    const QVariant ownPalette = box->property(OwnPaletteProperty);
    box->setPalette(ownPalette.isValid() ? ownPalette.value<QPalette>() : QPalette());
    box->setToolTip(box->property(OwnToolTipProperty).toString());
    box->setProperty(MarkedProperty, QVariant());
    box->setProperty(OwnPaletteProperty, QVariant());
    box->setProperty(OwnToolTipProperty, QVariant());
}

bool isMarked(const QAbstractSpinBox *box)
{
    return box->property(MarkedProperty).toBool();
}

} // namespace HeldValueMark
