#pragma once
// Test helpers that walk a record through its field lists down to the leaves (plain values and
// containers), so that a test covers every member without naming each one.

#include <lib-common/FieldList.h>
#include <lib-common/ValueJson.h>

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QVector>

#include <type_traits>

namespace recordwalk {

// Calls f(path, leaf) for every leaf of v in declaration order; path is "member.sub.field".
template <class T, class F>
void visitLeaves(T &v, const QString &path, F &f)
{
    using Plain = std::remove_const_t<T>;
    if constexpr (qem::fields::hasFieldList<Plain>) {
        qem::fields::forEach(v, [&](const char *name, auto &m) {
            visitLeaves(m, path.isEmpty() ? QString::fromLatin1(name) : path + QLatin1Char('.') + QLatin1String(name), f);
        });
    } else {
        f(path, v);
    }
}

template <class T>
bool isZero(const T &v)
{
    if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>)
        return v == T{};
    else
        return v.isEmpty();
}

struct Leaf
{
    QString path;
    QJsonValue json;
    bool zero = true;
    bool container = false; // a text, byte array, vector, list, set or map
};

template <class T>
QVector<Leaf> leaves(const T &v)
{
    QVector<Leaf> out;
    auto collect = [&](const QString &path, const auto &leaf) { using L = std::decay_t<decltype(leaf)>;
        out.append({path, qem::json::toJson(leaf), isZero(leaf), !(std::is_arithmetic_v<L> || std::is_enum_v<L>)}); };
    visitLeaves(v, QString(), collect);
    return out;
}

// Leaves that are not zero or empty, by path, as JSON values.
template <class T>
QMap<QString, QJsonValue> nonZeroLeaves(const T &v)
{
    QMap<QString, QJsonValue> out;
    for (const Leaf &l : leaves(v))
        if (!l.zero)
            out.insert(l.path, l.json);
    return out;
}

template <class T>
void perturbAll(T &v);

template <class K>
K nextKey(int n)
{
    if constexpr (std::is_same_v<K, QString>)
        return QStringLiteral("key%1").arg(n);
    else
        return static_cast<K>(n + 1000);
}

template <class E>
void perturbContainer(QVector<E> &v)
{
    E e{};
    perturbAll(e);
    v.append(e);
}
template <class E>
void perturbContainer(QList<E> &v)
{
    E e{};
    perturbAll(e);
    v.append(e);
}
template <class E>
void perturbContainer(QSet<E> &v)
{
    E e{};
    perturbAll(e);
    v.insert(e);
}
template <class K, class V>
void perturbContainer(QMap<K, V> &m)
{
    V e{};
    perturbAll(e);
    m.insert(nextKey<K>(m.size()), e);
}

// Changes one leaf: numbers +1, flags flipped, doubles +1.5, texts extended, containers get one
// more element whose own leaves are all changed.
template <class T>
void perturbValue(T &v)
{
    if constexpr (std::is_same_v<T, bool>) {
        v = !v;
    } else if constexpr (std::is_enum_v<T>) {
        v = static_cast<T>(static_cast<std::underlying_type_t<T>>(v) + 1);
    } else if constexpr (std::is_integral_v<T>) {
        v = static_cast<T>(v + 1);
    } else if constexpr (std::is_floating_point_v<T>) {
        v += 1.5;
    } else if constexpr (std::is_same_v<T, QString>) {
        v += QStringLiteral("x");
    } else if constexpr (std::is_same_v<T, QByteArray>) {
        v += "x\x01";
    } else {
        perturbContainer(v);
    }
}

// Changes every leaf of v.
template <class T>
void perturbAll(T &v)
{
    auto change = [](const QString &, auto &leaf) { perturbValue(leaf); };
    visitLeaves(v, QString(), change);
}

// Changes only leaf number `index` of v (counted as leaves() lists them).
template <class T>
void perturbLeaf(T &v, int index)
{
    int i = 0;
    auto change = [&](const QString &, auto &leaf) {
        if (i++ == index)
            perturbValue(leaf);
    };
    visitLeaves(v, QString(), change);
}

template <class T>
T perturbed()
{
    T v;
    perturbAll(v);
    return v;
}

} // namespace recordwalk
