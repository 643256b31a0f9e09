#pragma once
// Every spin box on show in a program's main window and in each dialog the window owns, found from
// the widget tree and measured as it is laid out: its text field must hold the widest text of its
// range whole (prefix, every digit of its ends as the widest digit of the font, suffix), or the
// operator sees a number cut or scrolled ("x1234" for "0x1234"). Boxes that would cut come back as
// readable lines, named as SpinBoxWalk names them.

#include "SpinBoxWalk.h"

#include <QDoubleSpinBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QSpinBox>
#include <QStringList>

#include <algorithm>

namespace SpinBoxWidths {

// `text` with each digit of `base` replaced by the digit of `base` the font draws widest.
inline QString widestDigits(const QString &text, int base, const QFontMetrics &metrics)
{
    QChar widest = QLatin1Char('0');
    for (int digit = 0; digit < base; ++digit) {
        const QChar c = QString::number(digit, base).at(0);
        if (metrics.horizontalAdvance(c) > metrics.horizontalAdvance(widest))
            widest = c;
    }
    QString widened = text;
    for (QChar &c : widened) {
        bool isDigit = false;
        QString(c).toInt(&isDigit, base);
        if (isDigit)
            c = widest;
    }
    return widened;
}

// The texts the box shows at its range's ends, as a plain box of its settings shows them (prefix,
// base, group separators, decimals, suffix), each widened to the widest digits; its special-value
// text too. A box of another kind (a date) is measured with what it shows.
inline QStringList widestTexts(const QAbstractSpinBox *box)
{
    const QFontMetrics metrics = box->fontMetrics();
    const SpinBoxWalk::Range range = SpinBoxWalk::clampRange(box);
    QStringList texts;
    if (auto *spin = qobject_cast<const QSpinBox *>(box)) {
        QSpinBox plain;
        plain.setLocale(spin->locale());
        plain.setDisplayIntegerBase(spin->displayIntegerBase());
        plain.setGroupSeparatorShown(spin->isGroupSeparatorShown());
        plain.setPrefix(spin->prefix());
        plain.setSuffix(spin->suffix());
        plain.setRange(int(range.minimum), int(range.maximum));
        for (const double end : {range.minimum, range.maximum}) {
            plain.setValue(int(end));
            texts << widestDigits(plain.text(), spin->displayIntegerBase(), metrics);
        }
    } else if (auto *spin = qobject_cast<const QDoubleSpinBox *>(box)) {
        QDoubleSpinBox plain;
        plain.setLocale(spin->locale());
        plain.setDecimals(spin->decimals());
        plain.setGroupSeparatorShown(spin->isGroupSeparatorShown());
        plain.setPrefix(spin->prefix());
        plain.setSuffix(spin->suffix());
        plain.setRange(range.minimum, range.maximum);
        for (const double end : {range.minimum, range.maximum}) {
            plain.setValue(end);
            texts << widestDigits(plain.text(), 10, metrics);
        }
    } else {
        texts << box->text();
    }
    if (!box->specialValueText().isEmpty())
        texts << box->specialValueText();
    return texts;
}

// The room the box's text field gives a text before it scrolls: its contents less its text margins
// and the 2 px QLineEdit keeps either side, the cursor's pixel included.
inline int roomForText(const QAbstractSpinBox *box)
{
    const QLineEdit *edit = box->findChild<QLineEdit *>();
    if (!edit)
        return 0;
    const QMargins margins = edit->textMargins();
    return edit->contentsRect().width() - margins.left() - margins.right() - 2 * 2 - 1;
}

// Empty when the box shows every text of its range whole, else what it cuts.
inline QString cut(const QAbstractSpinBox *box)
{
    const QFontMetrics metrics = box->fontMetrics();
    const int room = roomForText(box);
    QString widest;
    int needed = 0;
    for (const QString &text : widestTexts(box))
        if (const int width = metrics.horizontalAdvance(text); width > needed) {
            needed = width;
            widest = text;
        }
    if (needed <= room)
        return QString();
    return QStringLiteral("%1: \"%2\" takes %3 px, its box (%4 px wide) holds %5 px")
        .arg(SpinBoxWalk::describe(box), widest)
        .arg(needed)
        .arg(box->width())
        .arg(room);
}

// Every box on show whose window is `window` (shown for it, every tab on the way to a box made current).
inline void measureWindow(QWidget *window, QStringList &cuts, int &measured)
{
    window->show();
    (void)QTest::qWaitForWindowExposed(window);
    SpinBoxWalk::settle(window);
    for (QAbstractSpinBox *box : window->findChildren<QAbstractSpinBox *>()) {
        if (box->window() != window)
            continue;
        SpinBoxWalk::reveal(box);
        if (!box->isVisible())
            continue; // a control the boards lack, an editor scrolled out of its view
        ++measured;
        if (const QString what = cut(box); !what.isEmpty())
            cuts << what;
    }
}

struct Report
{
    QStringList cuts;
    int measured = 0;
};

// The main window and every dialog it owns, each as it opens.
inline Report measureProgram(QWidget *mainWindow)
{
    Report report;
    measureWindow(mainWindow, report.cuts, report.measured);
    for (QDialog *dialog : mainWindow->findChildren<QDialog *>()) {
        measureWindow(dialog, report.cuts, report.measured);
        dialog->hide();
    }
    return report;
}

} // namespace SpinBoxWidths
