#pragma once
// Compile-time member lists of the shared records. One list per record names its members in
// declaration order; equality, the JSON form and the tests all walk that one list, so a member
// cannot be forgotten in one place and present in another.
//
//   struct SparseParams {
//       quint8 auxFlag1 = 0;
//       quint16 count = 4;
//       static constexpr auto fieldList() {
//           return qem::fields::list(QEM_FIELD(SparseParams, auxFlag1), QEM_FIELD(SparseParams, count));
//       }
//   };

#include <tuple>
#include <type_traits>
#include <utility>

namespace qem::fields {

template <class Owner, class T>
struct Field
{
    const char *name;
    T Owner::*member;
    using Type = T;
};

template <class Owner, class T>
constexpr Field<Owner, T> field(const char *name, T Owner::*member)
{
    return {name, member};
}

template <class... F>
constexpr auto list(F... f)
{
    return std::make_tuple(f...);
}

template <class T, class = void>
struct HasFieldList : std::false_type
{};
template <class T>
struct HasFieldList<T, std::void_t<decltype(T::fieldList())>> : std::true_type
{};
template <class T>
inline constexpr bool hasFieldList = HasFieldList<T>::value;

// Calls f(name, member) for every member of obj, in declaration order.
template <class T, class F>
void forEach(T &obj, F &&f)
{
    using Plain = std::remove_const_t<T>;
    std::apply([&](auto... fld) { (f(fld.name, obj.*(fld.member)), ...); }, Plain::fieldList());
}

// Calls f(name, memberOfA, memberOfB) in declaration order until f returns false; returns whether
// every call returned true.
template <class T, class F>
bool allOf(const T &a, const T &b, F &&f)
{
    return std::apply([&](auto... fld) { return (f(fld.name, a.*(fld.member), b.*(fld.member)) && ...); },
                      T::fieldList());
}

template <class T>
constexpr std::size_t count()
{
    return std::tuple_size_v<decltype(T::fieldList())>;
}

} // namespace qem::fields

#define QEM_FIELD(Owner, member) ::qem::fields::field(#member, &Owner::member)
