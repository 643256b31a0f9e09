/*
 * Writes records, containers and plain values as compact JSON text in one pass over the data.
 * toJsonText() starts a writer and calls writeJsonText(), which picks the TextCodec for the static
 * type; codecs of composite types call writeJsonText() again for their parts, so nesting follows
 * the C++ types. The writer is the only state they share, and text is appended in call order, so
 * commas, names and brackets must be put exactly where they belong. Names are therefore sorted
 * before anything of an object is written.
 */
#pragma once
// The lossless JSON form of the shared records (lib-common/ValueJson.h) written straight as text:
// byte for byte what Qt's compact writer makes of qem::json::toJson(value), keys in the order Qt
// sorts them, without building a QJsonObject. Each case below mirrors one case of ValueJson.h.

#include <qem-daq/config/JsonTextWriter.h>

#include <lib-common/DaqModule.h>
#include <lib-common/FieldList.h>
#include <lib-common/ValueJson.h>

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QVarLengthArray>
#include <QVector>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace qem::json {

// Declared ahead because the codecs below call it for their members and elements; its body can
// only follow them.
template <class T>
void writeJsonText(JsonTextWriter &writer, const T &value);

// The whole value as compact JSON text.
template <class T>
QByteArray toJsonText(const T &value)
{
    JsonTextWriter writer;
    writeJsonText(writer, value);
    return writer.take();
}

namespace text_detail {

// Usable in constant expressions, unlike strcmp. The unsigned casts keep bytes from 0x80 up above
// ASCII where char is signed.
constexpr int compareNames(const char *a, const char *b)
{
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return int(static_cast<unsigned char>(*a)) - int(static_cast<unsigned char>(*b));
}

// The member indexes of T in the order Qt's writer sorts their names.
template <class T>
struct SortedFields
{
    static constexpr std::size_t count = std::tuple_size_v<decltype(T::fieldList())>;
    // Worked out at compile time, so writing a record costs no sorting. The insertion sort moves
    // indexes, not names: for fields "site", "id", "name" it goes from {0,1,2} through {1,0,2} to
    // {1,2,0}, which reads id, name, site.
    static constexpr std::array<std::size_t, count> order = [] {
        const auto names = std::apply([](auto... f) { return std::array<const char *, count>{f.name...}; },
                                      T::fieldList());
        std::array<std::size_t, count> result{};
        for (std::size_t i = 0; i < count; ++i)
            result[i] = i;
        for (std::size_t i = 1; i < count; ++i)
            for (std::size_t j = i; j > 0 && compareNames(names[result[j - 1]], names[result[j]]) > 0; --j) {
                const std::size_t earlier = result[j - 1]; // std::swap is not constexpr before C++20
                result[j - 1] = result[j];
                result[j] = earlier;
            }
        return result;
    }();
};

template <class T, std::size_t... I>
void writeFields(JsonTextWriter &writer, const T &value, std::index_sequence<I...>)
{
    constexpr auto list = T::fieldList();
    const auto one = [&](auto position, const auto &field) {
        if constexpr (decltype(position)::value > 0)
            writer.put(',');
        writer.key(field.name);
        writeJsonText(writer, value.*(field.member));
    };
    (one(std::integral_constant<std::size_t, I>(), std::get<SortedFields<T>::order[I]>(list)), ...);
}

template <class T>
void writeInteger(JsonTextWriter &writer, T value)
{
    // JSON readers commonly hold numbers as doubles, which are exact only up to 2^53:
    // 9007199254740993 would come back as 9007199254740992. Integers of 8 bytes therefore travel
    // as quoted text, even when the value is small.
    if constexpr (sizeof(T) >= 8) {
        if constexpr (std::is_signed_v<T>)
            writer.quotedInteger(qint64(value));
        else
            writer.quotedUnsigned(quint64(value));
    } else {
        writer.integer(qint64(value));
    }
}

// Handles records and scalar types; containers have specialisations below. The order of the cases
// matters: bool is also an integral type, so it must be caught before the integers or it would be
// written as a number.
template <class T>
struct TextCodec
{
    static void write(JsonTextWriter &writer, const T &v)
    {
        if constexpr (fields::hasFieldList<T>) {
            writer.put('{');
            writeFields(writer, v, std::make_index_sequence<SortedFields<T>::count>());
            writer.put('}');
        } else if constexpr (std::is_same_v<T, bool>) {
            writer.boolean(v);
        } else if constexpr (std::is_enum_v<T>) {
            writeInteger(writer, static_cast<std::underlying_type_t<T>>(v));
        } else if constexpr (std::is_integral_v<T>) {
            writeInteger(writer, v);
        } else if constexpr (std::is_floating_point_v<T>) {
            // JSON has no number form for these values, so they become the strings "nan", "inf"
            // and "-inf".
            if (std::isnan(v))
                writer.plainString(QByteArrayLiteral("nan"));
            else if (std::isinf(v))
                writer.plainString(v > 0 ? QByteArrayLiteral("inf") : QByteArrayLiteral("-inf"));
            else
                writer.number(static_cast<double>(v));
        } else if constexpr (std::is_same_v<T, QString>) {
            writer.string(v);
        } else if constexpr (std::is_same_v<T, QByteArray>) {
            writer.plainString(v.toBase64());
        } else if constexpr (std::is_same_v<T, QJsonObject>) {
            writer.object(v);
        } else if constexpr (std::is_same_v<T, QHostAddress>) {
            writer.string(v.isNull() ? QString() : v.toString());
        } else {
            // The condition depends on T, so it fails only when an unsupported type is really
            // used, not when the template is parsed.
            static_assert(sizeof(T) == 0, "no JSON form for this type");
        }
    }
};

// Shared by the vector and list codecs; elements keep their order, and an empty sequence gives [].
template <class Seq>
struct SequenceTextCodec
{
    static void write(JsonTextWriter &writer, const Seq &s)
    {
        writer.put('[');
        bool first = true;
        for (const auto &e : s) {
            if (!first)
                writer.put(',');
            first = false;
            writeJsonText(writer, e);
        }
        writer.put(']');
    }
};

template <class T>
struct TextCodec<QVector<T>> : SequenceTextCodec<QVector<T>>
{};
template <class T>
struct TextCodec<QList<T>> : SequenceTextCodec<QList<T>>
{};

template <class T>
struct TextCodec<QSet<T>>
{
    static void write(JsonTextWriter &writer, const QSet<T> &s)
    {
        QList<T> sorted = s.values();
        // A QSet iterates in hash order, which can differ between equal sets. Sorting gives equal
        // sets the same text, and requires operator< of T.
        std::sort(sorted.begin(), sorted.end());
        writeJsonText(writer, sorted);
    }
};

template <class K, class V>
struct TextCodec<QMap<K, V>>
{
    static constexpr bool textKeys = std::is_same_v<K, QString>;
    // bool counts as integral in C++, so it is excluded here; maps keyed by bool are written as
    // pairs.
    static constexpr bool integerKeys = std::is_integral_v<K> && !std::is_same_v<K, bool>;

    static void write(JsonTextWriter &writer, const QMap<K, V> &m)
    {
        if constexpr (textKeys)
            writeTextKeys(writer, m);
        else if constexpr (integerKeys)
            writeIntegerKeys(writer, m);
        else
            writePairs(writer, m);
    }

    static void writeTextKeys(JsonTextWriter &writer, const QMap<K, V> &m)
    {
        // The map's order is Qt's object order for ASCII keys; any other key is left to Qt.
        for (auto i = m.cbegin(); i != m.cend(); ++i) {
            const QString &key = i.key();
            // The keys are checked before the opening brace is put, because the fallback writes
            // the whole map itself and nothing may already stand in the output.
            if (std::any_of(key.cbegin(), key.cend(), [](QChar c) { return c.unicode() >= 0x80; })) {
                writer.value(toJson(m));
                return;
            }
        }
        writer.put('{');
        for (auto i = m.cbegin(); i != m.cend(); ++i) {
            if (i != m.cbegin())
                writer.put(',');
            writer.string(i.key());
            writer.put(':');
            writeJsonText(writer, i.value());
        }
        writer.put('}');
    }

    static void writeIntegerKeys(JsonTextWriter &writer, const QMap<K, V> &m)
    {
        // Keys travel as decimal text, so Qt orders them as text ("10" before "2").
        struct Entry
        {
            char text[jsonNumberMaxChars + jsonWriteSlack];
            int size;
            const V *value;
        };
        // Sized up front and never grown, so the pointers kept in `order` stay valid. Up to 64
        // entries need no heap allocation.
        QVarLengthArray<Entry, 64> entries(m.size());
        QVarLengthArray<const Entry *, 64> order(m.size());
        int n = 0;
        for (auto i = m.cbegin(); i != m.cend(); ++i, ++n) {
            Entry &e = entries[n];
            if constexpr (std::is_signed_v<K>)
                e.size = int(writeJsonInteger(e.text, qint64(i.key())) - e.text);
            else
                e.size = int(writeJsonUnsigned(e.text, quint64(i.key())) - e.text);
            e.value = &i.value();
            order[n] = &e;
        }
        // Sorts pointers, so the text buffers are not moved. Keys 1, 2, 10 come out as "1", "10",
        // "2": "1" and "10" agree over the one common byte, so the shorter goes first, and "10"
        // precedes "2" because '1' is less than '2'. A minus sign sorts before the digits.
        std::sort(order.begin(), order.end(), [](const Entry *a, const Entry *b) {
            const int c = std::memcmp(a->text, b->text, size_t(std::min(a->size, b->size)));
            return c != 0 ? c < 0 : a->size < b->size;
        });
        writer.put('{');
        for (int k = 0; k < order.size(); ++k) {
            if (k > 0)
                writer.put(',');
            writer.put('"');
            writer.raw(order[k]->text, order[k]->size);
            writer.raw("\":", 2);
            writeJsonText(writer, *order[k]->value);
        }
        writer.put('}');
    }

    // Object names must be strings, so other key types give an array of [key, value] arrays in map
    // order: {false: 3, true: 4} becomes [[false,3],[true,4]].
    static void writePairs(JsonTextWriter &writer, const QMap<K, V> &m)
    {
        writer.put('[');
        for (auto i = m.cbegin(); i != m.cend(); ++i) {
            if (i != m.cbegin())
                writer.put(',');
            writer.put('[');
            writeJsonText(writer, i.key());
            writer.put(',');
            writeJsonText(writer, i.value());
            writer.put(']');
        }
        writer.put(']');
    }
};

template <class T>
struct TextCodec<std::optional<T>>
{
    static void write(JsonTextWriter &writer, const std::optional<T> &o)
    {
        // An empty optional still writes null, so a record's field name is never left without a
        // value.
        if (o)
            writeJsonText(writer, *o);
        else
            writer.null();
    }
};

template <class T, std::size_t N>
struct TextCodec<std::array<T, N>>
{
    static void write(JsonTextWriter &writer, const std::array<T, N> &a)
    {
        writer.put('[');
        for (std::size_t i = 0; i < N; ++i) {
            if (i > 0)
                writer.put(',');
            writeJsonText(writer, a[i]);
        }
        writer.put(']');
    }
};

template <>
struct TextCodec<DaqModule>
{
    // Written as the bare number of value(), without an object around it.
    static void write(JsonTextWriter &writer, const DaqModule &m) { writer.integer(m.value()); }
};

} // namespace text_detail

template <class T>
void writeJsonText(JsonTextWriter &writer, const T &value)
{
    // Choosing through a class template allows partial specialisation for containers, which
    // function templates do not have.
    text_detail::TextCodec<T>::write(writer, value);
}

} // namespace qem::json
