#pragma once
// Member-wise equality of the shared records. Containers are compared by content, element by
// element; doubles compare by IEEE equality, so a NaN anywhere makes a record unequal to its own
// copy. Two containers sharing their data are walked once, for NaN, and not at all when nothing in
// them is a floating-point number or while a SelfEqualScope names the data. Maps compare size,
// then value before key in key order, two keys counting as equal when neither is less than the
// other.
//
// valueIdentical() is stricter: doubles must also agree in sign, so that identical values are the
// same number bit for bit (a NaN is identical to nothing, +0 and -0 are not identical).

#include "FieldList.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QVector>

#include <array>
#include <cmath>
#include <optional>
#include <tuple>
#include <type_traits>

namespace qem {

template <class T>
bool valueEqual(const T &a, const T &b);
template <class T>
bool valueIdentical(const T &a, const T &b);

namespace detail {

// Whether a value of T may hold a floating-point number, the one kind of value that can be unequal
// to itself or equal to a different number. A type this list does not know is assumed to.
template <class T, class = void>
struct HoldsReal : std::bool_constant<!std::is_integral_v<T> && !std::is_enum_v<T>>
{};
template <>
struct HoldsReal<QString> : std::false_type
{};
template <>
struct HoldsReal<QByteArray> : std::false_type
{};
template <class T>
struct HoldsReal<QVector<T>> : HoldsReal<T>
{};
template <class T>
struct HoldsReal<QList<T>> : HoldsReal<T>
{};
template <class T>
struct HoldsReal<QSet<T>> : HoldsReal<T>
{};
template <class K, class V>
struct HoldsReal<QMap<K, V>> : std::bool_constant<HoldsReal<K>::value || HoldsReal<V>::value>
{};
template <class T>
struct HoldsReal<std::optional<T>> : HoldsReal<T>
{};
template <class T, std::size_t N>
struct HoldsReal<std::array<T, N>> : HoldsReal<T>
{};
template <class Fields>
struct AnyFieldHoldsReal;
template <class... F>
struct AnyFieldHoldsReal<std::tuple<F...>> : std::bool_constant<(HoldsReal<typename F::Type>::value || ...)>
{};
template <class T>
struct HoldsReal<T, std::enable_if_t<fields::hasFieldList<T>>> : AnyFieldHoldsReal<decltype(T::fieldList())>
{};
template <class T>
inline constexpr bool holdsReal = HoldsReal<T>::value;

// The first element of a container's data, naming the data block while it is alive; null when
// empty.
template <class C>
const void *firstElement(const C &c)
{
    return c.isEmpty() ? nullptr : static_cast<const void *>(&*c.cbegin());
}

// Whether a SelfEqualScope (ValueSharing.h) of this thread names the data block of `first`.
bool knownSelfEqual(const void *first);

template <class K>
bool keyEquivalent(const K &a, const K &b)
{
    return !(a < b) && !(b < a);
}

// `Identical` selects valueIdentical(), else valueEqual().
template <class T, bool Identical>
struct Equal
{
    static bool eq(const T &a, const T &b)
    {
        if constexpr (fields::hasFieldList<T>)
            return fields::allOf(a, b, [](const char *, const auto &x, const auto &y) {
                return Equal<std::decay_t<decltype(x)>, Identical>::eq(x, y);
            });
        else if constexpr (std::is_floating_point_v<T>)
            return a == b && (!Identical || std::signbit(a) == std::signbit(b));
        else if constexpr (Identical && holdsReal<T>)
            return false; // its own operator== may take -0 for +0
        else
            return a == b;
    }
};

template <class Seq, class T, bool Identical>
struct SequenceEqual
{
    static bool eq(const Seq &a, const Seq &b)
    {
        if (a.size() != b.size())
            return false;
        if (a.isSharedWith(b)) {
            if constexpr (!holdsReal<T>)
                return true;
            if (knownSelfEqual(firstElement(a)))
                return true;
            for (const T &x : a)
                if (!Equal<T, Identical>::eq(x, x))
                    return false;
            return true;
        }
        for (int i = 0; i < a.size(); ++i)
            if (!Equal<T, Identical>::eq(a.at(i), b.at(i)))
                return false;
        return true;
    }
};

template <class T, bool Identical>
struct Equal<QVector<T>, Identical> : SequenceEqual<QVector<T>, T, Identical>
{};

template <class T, bool Identical>
struct Equal<QList<T>, Identical> : SequenceEqual<QList<T>, T, Identical>
{};

template <class K, class V, bool Identical>
struct Equal<QMap<K, V>, Identical>
{
    using Map = QMap<K, V>;

    static bool entryEqual(typename Map::const_iterator i, typename Map::const_iterator j)
    {
        return Equal<V, Identical>::eq(i.value(), j.value()) && keyEquivalent(i.key(), j.key())
               && (!Identical || Equal<K, true>::eq(i.key(), j.key()));
    }

    static bool eq(const Map &a, const Map &b)
    {
        if (a.size() != b.size())
            return false;
        if (a.isSharedWith(b)) {
            if constexpr (!holdsReal<Map>)
                return true;
            if (knownSelfEqual(firstElement(a)))
                return true;
            for (auto i = a.cbegin(); i != a.cend(); ++i)
                if (!entryEqual(i, i))
                    return false;
            return true;
        }
        for (auto i = a.cbegin(), j = b.cbegin(); i != a.cend(); ++i, ++j)
            if (!entryEqual(i, j))
                return false;
        return true;
    }
};

template <class T, bool Identical>
struct Equal<QSet<T>, Identical>
{
    static bool eq(const QSet<T> &a, const QSet<T> &b)
    {
        if constexpr (Identical && holdsReal<T>)
            return false; // found through T's operator==, which takes -0 for +0
        if (a.size() != b.size())
            return false;
        for (const T &v : a)
            if (!b.contains(v))
                return false;
        return true;
    }
};

template <class T, bool Identical>
struct Equal<std::optional<T>, Identical>
{
    static bool eq(const std::optional<T> &a, const std::optional<T> &b)
    {
        if (a.has_value() != b.has_value())
            return false;
        return !a || Equal<T, Identical>::eq(*a, *b);
    }
};

template <class T, std::size_t N, bool Identical>
struct Equal<std::array<T, N>, Identical>
{
    static bool eq(const std::array<T, N> &a, const std::array<T, N> &b)
    {
        for (std::size_t i = 0; i < N; ++i)
            if (!Equal<T, Identical>::eq(a[i], b[i]))
                return false;
        return true;
    }
};

} // namespace detail

template <class T>
bool valueEqual(const T &a, const T &b)
{
    return detail::Equal<T, false>::eq(a, b);
}

// Equal, and every floating-point number the same bit for bit (a NaN is never identical).
template <class T>
bool valueIdentical(const T &a, const T &b)
{
    return detail::Equal<T, true>::eq(a, b);
}

// Member-wise equality of a record with a field list.
template <class T>
bool fieldsEqual(const T &a, const T &b)
{
    return valueEqual(a, b);
}

} // namespace qem
