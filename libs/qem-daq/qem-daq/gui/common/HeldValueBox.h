#pragma once
// A spin box for a stored value. A value the store or the boards hold outside the operator's range
// is shown as it is held, marked, with a tool tip naming the range; it stays until the operator
// edits, and an edit (typed, stepped, wheeled, setValue) is limited to the range. Refreshes call
// showHeld(), which emits nothing, so a shown value never goes back to the store clamped.
// The box has one range however it was set: through this type, through the base class (a QSpinBox
// pointer, a form, the "minimum"/"maximum" properties). It is the base's range, except while a held
// value outside it is shown: then the base's range is widened to it, and minimum(), maximum() and
// the setters of this type are the operator's; a bound the base then holds other than the widened
// one was set through the base, and is the operator's from then on. A typed number beyond the range
// is taken, when finished, as the range's end (9999 into a maximum of 670 is 670, not the 99 that
// fitted).

#include <QAbstractSpinBox>
#include <QEvent>
#include <QFontMetrics>
#include <QLocale>
#include <QSignalBlocker>

#include <limits>
#include <optional>
#include <type_traits>

namespace HeldValueMark {
// Marks `box` as showing a held value outside the range (colour, tool tip); its own look is kept
// for unmark().
void mark(QAbstractSpinBox *box, const QString &held, const QString &minimum, const QString &maximum);
void unmark(QAbstractSpinBox *box);
bool isMarked(const QAbstractSpinBox *box);
QString toolTip(const QString &held, const QString &minimum, const QString &maximum);
}

template <class Box, class Value, class Held>
class HeldValueBox : public Box
{
public:
    explicit HeldValueBox(QWidget *parent = nullptr) : Box(parent)
    {
        // A number is taken when finished (Enter, Tab, focus out), and Enter on an unchanged text
        // then emits nothing.
        Box::setKeyboardTracking(false);
        QObject::connect(this, qOverload<Value>(&Box::valueChanged), this, [this](Value value) {
            if (m_held && value != representable(*m_held))
                leaveHeld();
        });
    }

    void setRange(Value minimum, Value maximum)
    {
        if (!m_held) {
            Box::setRange(minimum, maximum); // an operator's value is clamped as the base does
            return;
        }
        m_minimum = minimum;
        m_maximum = std::max(minimum, maximum);
        // This range replaces any set through the base meanwhile.
        m_shownMinimum = Box::minimum();
        m_shownMaximum = Box::maximum();
        showHeld(*m_held); // stays on show; it may lie inside the new range
    }
    void setMinimum(Value minimum) { setRange(minimum, std::max(minimum, maximum())); }
    void setMaximum(Value maximum) { setRange(std::min(maximum, minimum()), maximum); }
    Value minimum() const { return operatorMinimum(); }
    Value maximum() const { return operatorMaximum(); }

    // Shows what the store or the boards hold, without valueChanged.
    void showHeld(Held held)
    {
        const QSignalBlocker blocker(this);
        const Value minimum = operatorMinimum();
        const Value maximum = operatorMaximum();
        if (held >= Held(minimum) && held <= Held(maximum)) {
            m_held.reset();
            Box::setRange(minimum, maximum);
            Box::setValue(Value(held));
            HeldValueMark::unmark(this);
            return;
        }
        m_held = held;
        m_minimum = minimum;
        m_maximum = maximum;
        const Value shown = representable(held);
        m_shownMinimum = std::min(minimum, shown);
        m_shownMaximum = std::max(maximum, shown);
        Box::setRange(m_shownMinimum, m_shownMaximum);
        // As the base holds them (a double box rounds to its decimals).
        m_shownMinimum = Box::minimum();
        m_shownMaximum = Box::maximum();
        Box::setValue(shown); // the text comes from textFromValue(), the held value's
        HeldValueMark::mark(this, rangeText(held), rangeText(Held(minimum)), rangeText(Held(maximum)));
    }

    // An edit: limited to the operator's range; valueChanged when it differs from what was shown.
    void setValue(Value value) { edit(Held(value)); }

    // What the box shows: the held value until the operator edits.
    Held heldValue() const { return m_held ? *m_held : Held(Box::value()); }
    bool isHeldOutsideRange() const { return m_held && !inRange(*m_held); }

    // From a held value a step leads into the range.
    void stepBy(int steps) override
    {
        adoptBaseRange();
        if (!m_held) {
            Box::stepBy(steps);
            return;
        }
        edit(*m_held + Held(steps) * Held(Box::singleStep()));
    }

    // Wide enough for every number of the range, not only for its ends' digits: in most fonts
    // "0x8888" is wider than "0xffff", and a view sizes its column once from this.
    QSize sizeHint() const override { return widenedForEveryDigit(Box::sizeHint()); }
    QSize minimumSizeHint() const override { return widenedForEveryDigit(Box::minimumSizeHint()); }

protected:
    // Whatever the box is asked to do next (paint, take a key, show), it does in the range set last.
    bool event(QEvent *event) override
    {
        adoptBaseRange();
        return Box::event(event);
    }

    QValidator::State validate(QString &text, int &pos) const override
    {
        if (isHeldText(text))
            return QValidator::Acceptable;
        QValidator::State state = Box::validate(text, pos);
        if (state == QValidator::Acceptable && m_held && !inRange(Box::valueFromText(text)))
            return QValidator::Intermediate; // fixup() brings it into the range at Enter or focus out
        if (state == QValidator::Invalid) {
            // The base drops a keystroke that leads past the range; it is kept and clamped when finished.
            const std::optional<Held> typed = typedNumber(text);
            if ((typed && !inRange(*typed)) || (!typed && bareNumber(text) == Box::locale().negativeSign()))
                return QValidator::Intermediate;
        }
        return state;
    }

    void fixup(QString &text) const override
    {
        Box::fixup(text);
        if (isHeldText(text))
            return;
        const std::optional<Held> typed = typedNumber(text);
        if (typed && !inRange(*typed))
            text = Box::prefix()
                + Box::textFromValue(Value(std::clamp<Held>(*typed, Held(operatorMinimum()), Held(operatorMaximum()))))
                   + Box::suffix();
    }

    // From a held value only the steps towards the range.
    QAbstractSpinBox::StepEnabled stepEnabled() const override
    {
        if (!m_held)
            return Box::stepEnabled();
        if (Box::isReadOnly())
            return QAbstractSpinBox::StepNone;
        return *m_held > Held(operatorMaximum()) ? QAbstractSpinBox::StepDownEnabled : QAbstractSpinBox::StepUpEnabled;
    }

    QString textFromValue(Value value) const override
    {
        if (m_held && value == representable(*m_held))
            return heldText();
        return Box::textFromValue(value);
    }

    Value valueFromText(const QString &text) const override
    {
        if (isHeldText(text))
            return representable(*m_held);
        return Box::valueFromText(text);
    }

private:
    QSize widenedForEveryDigit(QSize size) const
    {
        if constexpr (std::is_integral_v<Value>) {
            const QFontMetrics metrics = Box::fontMetrics();
            const int base = Box::displayIntegerBase();
            QChar widest = QLatin1Char('0');
            for (int digit = 0; digit < base; ++digit) {
                const QChar c = QString::number(digit, base).at(0);
                if (metrics.horizontalAdvance(c) > metrics.horizontalAdvance(widest))
                    widest = c;
            }
            int extra = 0;
            for (const Value end : {Box::minimum(), Box::maximum()}) {
                const QString text = textFromValue(end);
                QString widened = text;
                for (QChar &c : widened) {
                    bool isDigit = false;
                    QString(c).toInt(&isDigit, base);
                    if (isDigit)
                        c = widest;
                }
                extra = std::max(extra, metrics.horizontalAdvance(widened) - metrics.horizontalAdvance(text));
            }
            size.rwidth() += extra;
        }
        return size;
    }

    // The operator's range: the base's, but for a bound of it that is still the one widened to a held value.
    Value operatorMinimum() const
    {
        return m_held && Box::minimum() == m_shownMinimum ? m_minimum : Box::minimum();
    }
    Value operatorMaximum() const
    {
        return m_held && Box::maximum() == m_shownMaximum ? m_maximum : Box::maximum();
    }

    bool inRange(Held value) const { return value >= Held(operatorMinimum()) && value <= Held(operatorMaximum()); }

    // A bound set through the base while a held value was shown: the held value is shown against it.
    void adoptBaseRange()
    {
        if (!m_held || (Box::minimum() == m_shownMinimum && Box::maximum() == m_shownMaximum))
            return;
        const Value minimum = operatorMinimum();
        const Value maximum = operatorMaximum();
        m_minimum = minimum;
        m_maximum = std::max(minimum, maximum);
        showHeld(*m_held);
    }

    QString bareNumber(const QString &text) const
    {
        QString bare = text;
        if (!Box::prefix().isEmpty() && bare.startsWith(Box::prefix()))
            bare.remove(0, Box::prefix().size());
        if (!Box::suffix().isEmpty() && bare.endsWith(Box::suffix()))
            bare.chop(Box::suffix().size());
        return bare.trimmed();
    }

    // The number the operator typed, whatever the range.
    std::optional<Held> typedNumber(const QString &text) const
    {
        const QString bare = bareNumber(text);
        bool ok = false;
        Held value;
        if constexpr (std::is_integral_v<Value>) {
            const int base = Box::displayIntegerBase();
            value = base == 10 ? Box::locale().toLongLong(bare, &ok) : bare.toLongLong(&ok, base);
        } else {
            value = Box::locale().toDouble(bare, &ok);
        }
        return ok ? std::optional<Held>(value) : std::nullopt;
    }

    // The nearest value the base type can hold (an int box and a 32-bit unsigned store).
    static Value representable(Held held)
    {
        if constexpr (std::is_integral_v<Value>)
            return Value(std::clamp<Held>(held, std::numeric_limits<Value>::min(), std::numeric_limits<Value>::max()));
        else
            return Value(held);
    }

    QString numberText(Held value) const
    {
        if constexpr (std::is_integral_v<Value>) {
            const int base = Box::displayIntegerBase();
            if (base != 10) {
                QString text = QString::number(value < 0 ? -value : value, base);
                return value < 0 ? Box::locale().negativeSign() + text : text;
            }
            QString text = Box::locale().toString(qlonglong(value));
            if (!Box::isGroupSeparatorShown() && (value >= 1000 || value <= -1000))
                text.remove(Box::locale().groupSeparator());
            return text;
        } else {
            return Box::textFromValue(value);
        }
    }

    QString heldText() const { return numberText(*m_held); }
    QString rangeText(Held value) const { return (Box::prefix() + numberText(value) + Box::suffix()).trimmed(); }

    bool isHeldText(const QString &text) const
    {
        if (!m_held)
            return false;
        const QString held = heldText();
        return text == held || text == Box::prefix() + held + Box::suffix() || text.trimmed() == held;
    }

    void edit(Held value)
    {
        const Value minimum = operatorMinimum();
        const Value maximum = operatorMaximum();
        const Value target = Value(std::clamp<Held>(value, Held(minimum), Held(maximum)));
        if (!m_held) {
            Box::setValue(target);
            return;
        }
        {
            const QSignalBlocker blocker(this);
            m_held.reset();
            Box::setRange(minimum, maximum);
            Box::setValue(target);
        }
        HeldValueMark::unmark(this);
        // The held value lay outside the range, so the target differs from it.
        emit Box::valueChanged(target);
        emit Box::textChanged(Box::text());
    }

    // The base took a value of its own (typed, interpreted, clamped by a range set through it): the
    // range is the operator's again.
    void leaveHeld()
    {
        const Value minimum = operatorMinimum();
        const Value maximum = operatorMaximum();
        m_held.reset();
        HeldValueMark::unmark(this);
        Box::setRange(minimum, maximum); // clamps, with valueChanged, a value set past the range
    }

    // While a held value outside the range is shown: the operator's range, and the base's as the box
    // widened it.
    Value m_minimum{};
    Value m_maximum{};
    Value m_shownMinimum{};
    Value m_shownMaximum{};
    std::optional<Held> m_held; // a held value outside the range, while it is shown
};
