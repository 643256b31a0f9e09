#pragma once
// Member-wise equality of the shared records. Containers are compared by content, element by
// element, never by Qt's shared-data shortcut, so a NaN inside a copied container still makes two
// records unequal; doubles compare by IEEE equality; maps compare size, then value before key in
// key order, two keys counting as equal when neither is less than the other.

#include "FieldList.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QVector>

#include <array>
#include <optional>

namespace qem {

template <class T>
bool valueEqual(const T &a, const T &b);

namespace detail {

template <class K>
bool keyEquivalent(const K &a, const K &b)
{
    return !(a < b) && !(b < a);
}

template <class T>
struct Equal
{
    static bool eq(const T &a, const T &b)
    {
        if constexpr (fields::hasFieldList<T>)
            return fields::allOf(a, b, [](const char *, const auto &x, const auto &y) { return valueEqual(x, y); });
        else
            return a == b;
    }
};

template <class Seq>
struct SequenceEqual
{
    static bool eq(const Seq &a, const Seq &b)
    {
        if (a.size() != b.size())
            return false;
        for (int i = 0; i < a.size(); ++i)
            if (!valueEqual(a.at(i), b.at(i)))
                return false;
        return true;
    }
};

template <class T>
struct Equal<QVector<T>> : SequenceEqual<QVector<T>>
{};

template <class T>
struct Equal<QList<T>> : SequenceEqual<QList<T>>
{};

template <class K, class V>
struct Equal<QMap<K, V>>
{
    static bool eq(const QMap<K, V> &a, const QMap<K, V> &b)
    {
        if (a.size() != b.size())
            return false;
        for (auto i = a.cbegin(), j = b.cbegin(); i != a.cend(); ++i, ++j) {
            if (!valueEqual(i.value(), j.value()) || !keyEquivalent(i.key(), j.key()))
                return false;
        }
        return true;
    }
};

template <class T>
struct Equal<QSet<T>>
{
    static bool eq(const QSet<T> &a, const QSet<T> &b)
    {
        if (a.size() != b.size())
            return false;
        for (const T &v : a)
            if (!b.contains(v))
                return false;
        return true;
    }
};

template <class T>
struct Equal<std::optional<T>>
{
    static bool eq(const std::optional<T> &a, const std::optional<T> &b)
    {
        if (a.has_value() != b.has_value())
            return false;
        return !a || valueEqual(*a, *b);
    }
};

template <class T, std::size_t N>
struct Equal<std::array<T, N>>
{
    static bool eq(const std::array<T, N> &a, const std::array<T, N> &b)
    {
        for (std::size_t i = 0; i < N; ++i)
            if (!valueEqual(a[i], b[i]))
                return false;
        return true;
    }
};

} // namespace detail

template <class T>
bool valueEqual(const T &a, const T &b)
{
    return detail::Equal<T>::eq(a, b);
}

// Member-wise equality of a record with a field list.
template <class T>
bool fieldsEqual(const T &a, const T &b)
{
    return fields::allOf(a, b, [](const char *, const auto &x, const auto &y) { return valueEqual(x, y); });
}

} // namespace qem
