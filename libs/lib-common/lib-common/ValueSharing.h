#pragma once
// Keeping the data a record already holds when a new one replaces it: every container of the new
// record whose content is identical to the same container of the old one (valueIdentical) takes
// over the old one's data. No value changes; comparisons of the new record with copies of the old
// one then meet shared data and walk only what changed.
//
// Shared data holding doubles must still be walked by a comparison, for NaN, unless it is known to
// hold none: shareUnchangedData() also returns the blocks it found identical (so NaN-free), and a
// SelfEqualScope lets the comparisons of one thread take those as equal to themselves unwalked.

#include "FieldList.h"
#include "ValueEquality.h"

#include <QMap>
#include <QSet>

#include <memory>
#include <tuple>
#include <type_traits>

namespace qem {

// Data blocks found equal to themselves, with a copy of the record they belong to, which keeps
// them alive and unchanged (written through any other copy, a block is copied first). Cheap to
// copy; never changes once made.
class KnownSelfEqual
{
public:
    bool contains(const void *first) const { return m_d && m_d->blocks.contains(first); }
    int size() const { return m_d ? m_d->blocks.size() : 0; }

private:
    struct Data
    {
        std::shared_ptr<const void> pin;
        QSet<const void *> blocks;
    };
    std::shared_ptr<const Data> m_d;

    template <class T>
    friend bool shareUnchangedData(T &next, const T &previous, KnownSelfEqual &known);
};

// While alive, comparisons on this thread take two containers sharing a block of `known` as equal
// without walking them. Scopes nest; the innermost counts.
class SelfEqualScope
{
public:
    explicit SelfEqualScope(KnownSelfEqual known);
    ~SelfEqualScope();
    SelfEqualScope(const SelfEqualScope &) = delete;
    SelfEqualScope &operator=(const SelfEqualScope &) = delete;

private:
    KnownSelfEqual m_known;
    const KnownSelfEqual *m_outer;
};

namespace detail {

// Whether a value of T holds implicitly shared data (a container or a text).
template <class T, class = void>
struct HoldsSharedData : std::bool_constant<!std::is_arithmetic_v<T> && !std::is_enum_v<T>>
{};
template <class Fields>
struct AnyFieldHoldsSharedData;
template <class... F>
struct AnyFieldHoldsSharedData<std::tuple<F...>>
    : std::bool_constant<(HoldsSharedData<typename F::Type>::value || ...)>
{};
template <class T>
struct HoldsSharedData<T, std::enable_if_t<fields::hasFieldList<T>>>
    : AnyFieldHoldsSharedData<decltype(T::fieldList())>
{};

// Maps whose entries are records holding shared data: shared entry by entry.
template <class T>
struct SharedByEntry : std::false_type
{};
template <class K, class V>
struct SharedByEntry<QMap<K, V>> : std::bool_constant<fields::hasFieldList<V> && HoldsSharedData<V>::value>
{};

// The containers whose shared data a comparison walks for NaN.
template <class T>
struct WalkedWhenShared : std::false_type
{};
template <class T>
struct WalkedWhenShared<QVector<T>> : std::bool_constant<holdsReal<T>>
{};
template <class T>
struct WalkedWhenShared<QList<T>> : std::bool_constant<holdsReal<T>>
{};
template <class K, class V>
struct WalkedWhenShared<QMap<K, V>> : std::bool_constant<holdsReal<QMap<K, V>>>
{};

struct Likeness
{
    bool equal = true;
    bool identical = true;

    void add(Likeness part)
    {
        equal = equal && part.equal;
        identical = identical && part.identical;
    }
};

template <class T>
Likeness share(T &next, const T &previous, QSet<const void *> &selfEqual);

// `previous` identical to `next`: `next` takes its data, and a block that a comparison would walk
// for NaN is noted as free of it.
template <class T>
void takeData(T &next, const T &previous, QSet<const void *> &selfEqual)
{
    if constexpr (HoldsSharedData<T>::value) {
        next = previous;
        if constexpr (WalkedWhenShared<T>::value)
            if (!previous.isEmpty())
                selfEqual.insert(firstElement(previous));
    }
}

// Entries under equivalent keys are paired in key order; an entry without a partner makes the
// maps unequal.
template <class K, class V>
Likeness shareEntries(QMap<K, V> &next, const QMap<K, V> &previous, QSet<const void *> &selfEqual)
{
    Likeness all;
    auto i = next.begin();
    auto j = previous.cbegin();
    while (i != next.end() && j != previous.cend()) {
        if (i.key() < j.key()) {
            all.add({false, false});
            ++i;
        } else if (j.key() < i.key()) {
            all.add({false, false});
            ++j;
        } else {
            all.add(share(i.value(), j.value(), selfEqual));
            all.identical = all.identical && valueIdentical(i.key(), j.key());
            ++i;
            ++j;
        }
    }
    if (i != next.end() || j != previous.cend())
        all.add({false, false});
    if (all.identical)
        takeData(next, previous, selfEqual);
    return all;
}

template <class T>
Likeness share(T &next, const T &previous, QSet<const void *> &selfEqual)
{
    if constexpr (fields::hasFieldList<T> && HoldsSharedData<T>::value) {
        Likeness all;
        std::apply([&](auto... fld) { (all.add(share(next.*(fld.member), previous.*(fld.member), selfEqual)), ...); },
                   T::fieldList());
        return all;
    } else {
        if constexpr (SharedByEntry<T>::value)
            if (!next.isSharedWith(previous))
                return shareEntries(next, previous, selfEqual);
        if (valueIdentical(next, previous)) {
            takeData(next, previous, selfEqual);
            return {true, true};
        }
        return {valueEqual(next, previous), false};
    }
}

} // namespace detail

// Makes every part of `next` that is identical to the same part of `previous` share the data of
// `previous`, and returns whether the two are equal (valueEqual): one walk serves both. `known`
// receives the shared blocks that hold doubles, for a SelfEqualScope.
template <class T>
bool shareUnchangedData(T &next, const T &previous, KnownSelfEqual &known)
{
    // The blocks noted are those of this copy, which keeps them.
    const auto pin = std::make_shared<const T>(previous);
    auto d = std::make_shared<KnownSelfEqual::Data>();
    d->pin = pin;
    const bool equal = detail::share(next, *pin, d->blocks).equal;
    known.m_d = std::move(d);
    return equal;
}

} // namespace qem
