/*
 * Colours a spin box's number orange and swaps its tool tip while it shows a value outside its
 * range, then puts back what it had. The box and its inner line edit each carry their saved look
 * in dynamic properties, which go away with the widget. Marking may be repeated with new texts:
 * what is saved stays the look from before the first mark.
 */
#include "HeldValueBox.h"

#include <QColor>
#include <QCoreApplication>
#include <QLineEdit>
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
    // One arg() call fills all three places in a single pass, so a percent sign and digit within a
    // text are not taken for a placeholder.
    return QCoreApplication::translate("HeldValueBox", "Held value %1 lies outside the range %2 to %3; an edit is limited to the range")
        .arg(held, minimum, maximum);
}

namespace {

// Under a style sheet (a window's own, on an ancestor) the text field that draws the number keeps
// the palette the style gave it, not the box's: the field is marked as well.
QWidget *textField(QAbstractSpinBox *box)
{
    return box->findChild<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly);
}

void markColours(QWidget *widget)
{
    if (!widget->property(MarkedProperty).toBool()) {
        // An invalid variant records that the widget had no palette of its own; unmarkColours()
        // then sets a default QPalette, and the widget inherits again.
        widget->setProperty(OwnPaletteProperty,
                            widget->testAttribute(Qt::WA_SetPalette) ? QVariant(widget->palette()) : QVariant());
        widget->setProperty(MarkedProperty, true);
    }
    QPalette palette = widget->palette();
    for (const QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText}) {
        palette.setColor(QPalette::Active, role, MarkColour);
        palette.setColor(QPalette::Inactive, role, MarkColour);
        palette.setColor(QPalette::Disabled, role, DisabledMarkColour);
    }
    widget->setPalette(palette);
}

void unmarkColours(QWidget *widget)
{
    if (!widget->property(MarkedProperty).toBool())
        return;
    const QVariant ownPalette = widget->property(OwnPaletteProperty);
    widget->setPalette(ownPalette.isValid() ? ownPalette.value<QPalette>() : QPalette());
    widget->setProperty(MarkedProperty, QVariant());
    widget->setProperty(OwnPaletteProperty, QVariant());
}

} // namespace

void mark(QAbstractSpinBox *box, const QString &held, const QString &minimum, const QString &maximum)
{
    // Comes before markColours(), which sets the property isMarked() reads. On a repeat the tool
    // tip is already the mark's, so it is not saved.
    if (!isMarked(box))
        box->setProperty(OwnToolTipProperty, box->toolTip());
    markColours(box);
    if (QWidget *field = textField(box))
        markColours(field);
    box->setToolTip(toolTip(held, minimum, maximum));
}

void unmark(QAbstractSpinBox *box)
{
    if (!isMarked(box))
        return;
    if (QWidget *field = textField(box))
        unmarkColours(field);
    unmarkColours(box);
    box->setToolTip(box->property(OwnToolTipProperty).toString());
    box->setProperty(OwnToolTipProperty, QVariant());
}

bool isMarked(const QAbstractSpinBox *box)
{
    return box->property(MarkedProperty).toBool();
}

} // namespace HeldValueMark
