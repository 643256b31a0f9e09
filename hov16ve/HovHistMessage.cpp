#include "HovHistMessage.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

using u128 = unsigned __int128;

constexpr double twoTo53 = 9007199254740992.0;
constexpr double twoTo64 = 18446744073709551616.0;
// The widest number written: sign, 17 digits, "0.000" or an exponent, and the decimal point.
constexpr int maxNumberChars = 32;
constexpr int maxPointChars = 2 * maxNumberChars + 12; // {"x":,"y":},
// Digits are copied in fixed-size blocks, which may write this far past the end of a number; the
// output always has that much room behind the last character written.
constexpr int copyBlock = 24;
constexpr int slack = 2 * copyBlock;

struct Powers10
{
    u128 values[24];
    constexpr Powers10() : values()
    {
        u128 value = 1;
        for (u128 &v : values) {
            v = value;
            value *= 10;
        }
    }
};
constexpr Powers10 powers10;

inline u128 power10(int k)
{
    return powers10.values[k];
}

// The digits of a double's shortest round-trip decimal form: digits[0..count) with the decimal
// point after `decimalPoint` digits (value = 0.d1d2... * 10^decimalPoint). The array is larger
// than the digits so that they can be copied in fixed-size blocks.
struct ShortestDigits
{
    char digits[2 * copyBlock];
    int count = 0;
    int decimalPoint = 0;
};

constexpr char digitPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                              "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                              "8081828384858687888990919293949596979899";

constexpr quint64 powers10u64[20] = {1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull, 1000000ull,
                                      10000000ull, 100000000ull, 1000000000ull, 10000000000ull,
                                      100000000000ull, 1000000000000ull, 10000000000000ull,
                                      100000000000000ull, 1000000000000000ull, 10000000000000000ull,
                                      100000000000000000ull, 1000000000000000000ull,
                                      10000000000000000000ull};

int decimalDigitCount(quint64 value)
{
    if (value == 0)
        return 1;
    const int bits = 64 - __builtin_clzll(value);
    const int guess = (bits * 1233) >> 12; // floor(bits * log10(2))
    return guess + (guess < 20 && value >= powers10u64[guess] ? 1 : 0);
}

void writeFourDigits(char *p, quint32 value)
{
    std::memcpy(p, digitPairs + 2 * (value / 100), 2);
    std::memcpy(p + 2, digitPairs + 2 * (value % 100), 2);
}

// Writes `value` in decimal and returns the end. Eight digits at a time in 32-bit arithmetic:
// the digits of every number pass through here.
char *writeUnsigned(char *p, quint64 value)
{
    char *const end = p + decimalDigitCount(value);
    char *q = end;
    while (value >= 100000000) {
        const quint32 low = quint32(value % 100000000);
        value /= 100000000;
        q -= 8;
        writeFourDigits(q, low / 10000);
        writeFourDigits(q + 4, low % 10000);
    }
    quint32 rest = quint32(value);
    while (rest >= 100) {
        q -= 2;
        std::memcpy(q, digitPairs + 2 * (rest % 100), 2);
        rest /= 100;
    }
    if (rest >= 10) {
        q -= 2;
        std::memcpy(q, digitPairs + 2 * rest, 2);
    } else {
        *--q = char('0' + rest);
    }
    return end;
}

enum Verdict { Found, NoDecimal, Undecided };

// The nearest decimal with `Unit` times coarser digits than `whole` (the value times 10^k, split
// into whole and fractionPart / 2^shift): Found and written to *out when it reads back as the
// value, NoDecimal when it does not, Undecided on an exact tie.
template <quint64 Unit>
int nearestThatReadsBack(quint64 whole, u128 fractionPart, u128 scaled, int shift, int k, ShortestDigits *out)
{
    constexpr int dropped = Unit == 100 ? 2 : Unit == 10 ? 1 : 0;
    const quint64 upper = whole / Unit;
    const u128 rest = (u128(whole % Unit) << shift) + fractionPart; // beyond upper * Unit
    const u128 half = (u128(Unit) << shift) >> 1;
    if (rest == half)
        return Undecided;
    const quint64 nearest = upper + (rest > half ? 1 : 0);
    const u128 back = u128(nearest * Unit) << shift;
    const u128 distance = back > scaled ? back - scaled : scaled - back;
    // Reads back when closer than half a unit in the last place: 2 * distance < 10^k.
    const u128 twice = distance * 2;
    const u128 limit = power10(k);
    if (twice == limit)
        return Undecided;
    if (twice > limit)
        return NoDecimal;
    // Trailing zeros go before the digits are written (short values such as 0.003 have many).
    const int total = decimalDigitCount(nearest);
    quint64 significant = nearest;
    if (significant % 100000000 == 0)
        significant /= 100000000;
    if (significant % 10000 == 0)
        significant /= 10000;
    if (significant % 100 == 0)
        significant /= 100;
    while (significant % 10 == 0)
        significant /= 10;
    out->count = int(writeUnsigned(out->digits, significant) - out->digits);
    out->decimalPoint = total + dropped - k;
    return Found;
}

// Exact shortest digits for the values the readout makes (non-integral, between 1e-7 and 2^53):
// the nearest decimal of 15, then 16, then 17 significant digits that still reads back as the
// value, all three taken from one exact scaled integer. An interval of one unit in the last place
// holds at most one 15-digit decimal, so the first that fits is the shortest, and at 16 and 17
// digits the nearest is the one every shortest algorithm picks. False for anything else (and for
// exact ties): the caller then asks the standard library.
bool fastShortestDigits(double magnitude, ShortestDigits *out)
{
    if (!(magnitude >= 1e-7 && magnitude < twoTo53))
        return false;
    quint64 bits;
    std::memcpy(&bits, &magnitude, sizeof bits);
    const int biasedExponent = int(bits >> 52);
    const quint64 fraction = bits & ((quint64(1) << 52) - 1);
    if (fraction == 0) // a power of two: the interval below is narrower than above
        return false;
    const quint64 significand = fraction | (quint64(1) << 52);
    const int shift = 1075 - biasedExponent; // magnitude = significand / 2^shift
    if (shift <= 0 || shift > 100)
        return false;

    // k decimals after the point give the value 17 digits before it: value * 10^k in [1e16, 1e17).
    const int binaryExponent = biasedExponent - 1023;
    int k = 16 - ((binaryExponent * 78913) >> 18); // 16 - floor(binaryExponent * log10(2))
    u128 scaled = 0;                                // significand * 10^k = value * 10^k * 2^shift
    quint64 whole = 0;                              // floor(value * 10^k)
    for (int attempt = 0;; ++attempt) {
        if (attempt == 3 || k < 0 || k > 22)
            return false;
        scaled = u128(significand) * power10(k);
        whole = quint64(scaled >> shift);
        if (whole >= quint64(1e17))
            --k;
        else if (whole < quint64(1e16))
            ++k;
        else
            break;
    }
    const u128 fractionPart = scaled - (u128(whole) << shift);

    // 15, 16, then 17 digits; the divisors are constants so that no division instruction runs.
    int verdict = nearestThatReadsBack<100>(whole, fractionPart, scaled, shift, k, out);
    if (verdict == NoDecimal)
        verdict = nearestThatReadsBack<10>(whole, fractionPart, scaled, shift, k, out);
    if (verdict == NoDecimal)
        verdict = nearestThatReadsBack<1>(whole, fractionPart, scaled, shift, k, out);
    return verdict == Found;
}

void libraryShortestDigits(double magnitude, ShortestDigits *out)
{
    char buffer[40];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific);
    const char *p = buffer;
    int count = 0;
    for (; p != result.ptr && *p != 'e'; ++p)
        if (*p != '.')
            out->digits[count++] = *p;
    int exponent = 0;
    std::from_chars(p + 1 + (p[1] == '+'), result.ptr, exponent);
    out->count = count;
    out->decimalPoint = exponent + 1;
}

char *writeInteger(char *p, qint64 value)
{
    if (value < 0) {
        *p++ = '-';
        return writeUnsigned(p, ~quint64(value) + 1);
    }
    return writeUnsigned(p, quint64(value));
}

char *writeChars(char *p, const char *text, int size)
{
    std::memcpy(p, text, size_t(size));
    return p + size;
}

// Copies up to copyBlock characters in one fixed-size block; `text` must have that many readable.
char *writeBlock(char *p, const char *text, int size)
{
    std::memcpy(p, text, copyBlock);
    return p + size;
}

template <int N>
char *writeLiteral(char *p, const char (&text)[N])
{
    return writeChars(p, text, N - 1);
}

// At most 20 zeros (integral values below 2^64).
char *writeZeros(char *p, int count)
{
    static constexpr char zeros[copyBlock + 1] = "000000000000000000000000";
    return writeBlock(p, zeros, count);
}

// Qt writes a double with its shortest round-trip digits: integral values below 2^64 in plain
// decimal form; others in exponent form when the exponent is below -4, or when that form is
// shorter than the plain one.
char *writeShortest(char *p, double value)
{
    const double magnitude = std::fabs(value);
    ShortestDigits shortest;
    if (!fastShortestDigits(magnitude, &shortest))
        libraryShortestDigits(magnitude, &shortest);
    const char *digits = shortest.digits;
    const int count = shortest.count;
    const int decimalPoint = shortest.decimalPoint;
    const int exponent = decimalPoint - 1;

    const bool integral = magnitude < twoTo64 && std::floor(magnitude) == magnitude;
    const bool exponentForm = !integral && (exponent < -4 || exponent > count + 4);

    if (value < 0)
        *p++ = '-';
    if (exponentForm) {
        *p++ = digits[0];
        if (count > 1) {
            *p++ = '.';
            p = writeBlock(p, digits + 1, count - 1);
        }
        *p++ = 'e';
        *p++ = exponent < 0 ? '-' : '+';
        const int absExponent = std::abs(exponent);
        if (absExponent < 10)
            *p++ = '0';
        p = writeInteger(p, absExponent);
    } else if (decimalPoint <= 0) {
        p = writeLiteral(p, "0.");
        p = writeZeros(p, -decimalPoint);
        p = writeBlock(p, digits, count);
    } else if (decimalPoint >= count) {
        p = writeBlock(p, digits, count);
        p = writeZeros(p, decimalPoint - count);
    } else {
        p = writeBlock(p, digits, decimalPoint);
        *p++ = '.';
        p = writeBlock(p, digits + decimalPoint, count - decimalPoint);
    }
    return p;
}

char *writeNumber(char *p, double value)
{
    if (!std::isfinite(value))
        return writeLiteral(p, "null");
    // Exact integers need no digit search.
    if (std::fabs(value) < twoTo53 && double(qint64(value)) == value)
        return writeInteger(p, qint64(value));
    return writeShortest(p, value);
}

char *writePoints(char *p, const HovHistData &points)
{
    *p++ = '[';
    const HovHistPoint *const begin = points.constData();
    const HovHistPoint *const end = begin + points.size();
    for (const HovHistPoint *point = begin; point != end; ++point) {
        if (point != begin)
            *p++ = ',';
        p = writeLiteral(p, "{\"x\":");
        p = writeNumber(p, point->x);
        p = writeLiteral(p, ",\"y\":");
        p = writeNumber(p, point->y);
        *p++ = '}';
    }
    *p++ = ']';
    return p;
}

// A title as Qt's writer escapes strings; titles are few and short, so Qt writes them itself.
QByteArray jsonString(const QString &text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

char *writeHist(char *p, int id, const HovHist &hist, const QByteArray &title)
{
    // Keys in the order Qt's writer sorts them.
    p = writeLiteral(p, "{\"ch\":");
    p = writeInteger(p, id);
    p = writeLiteral(p, ",\"curGateTime\":");
    p = writeNumber(p, hist.curGateTime);
    p = writeLiteral(p, ",\"gateCnt\":");
    p = writeInteger(p, hist.gateCnt);
    p = writeLiteral(p, ",\"plot\":");
    p = writePoints(p, hist.plot);
    p = writeLiteral(p, ",\"sliceTime\":");
    p = writeNumber(p, hist.sliceTime);
    p = writeLiteral(p, ",\"time\":");
    p = writePoints(p, hist.time);
    if (!title.isEmpty()) {
        p = writeLiteral(p, ",\"title\":");
        p = writeChars(p, title.constData(), title.size());
    }
    *p++ = '}';
    return p;
}

} // namespace

void appendJsonNumber(QByteArray &out, double value)
{
    char buffer[maxNumberChars + slack];
    out.append(buffer, int(writeNumber(buffer, value) - buffer));
}

QByteArray hovHistsMessage(const HovDevHists &hists, const QMap<int, QString> &titles, quint32 curTime)
{
    struct Entry
    {
        QByteArray key; // the id in decimal
        int id;
        const HovHist *hist;
        QByteArray title;
    };
    QVector<Entry> entries;
    entries.reserve(hists.size());
    qsizetype size = 64 + slack;
    for (auto it = hists.cbegin(); it != hists.cend(); ++it) {
        const QString title = titles.value(it.key());
        Entry entry{QByteArray::number(it.key()), it.key(), &it.value(), title.isEmpty() ? QByteArray() : jsonString(title)};
        size += 256 + entry.title.size() + qsizetype(it.value().plot.size() + it.value().time.size()) * maxPointChars;
        entries.append(entry);
    }
    // Object keys are the ids in decimal, in the text order Qt's writer uses ("10" before "2").
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.key < b.key; });

    QByteArray out(int(size), Qt::Uninitialized);
    char *p = out.data();
    p = writeLiteral(p, "{\"cur_time\":");
    p = writeInteger(p, curTime);
    p = writeLiteral(p, ",\"hov_hists\":{");
    bool first = true;
    for (const Entry &entry : qAsConst(entries)) {
        if (!first)
            *p++ = ',';
        first = false;
        *p++ = '"';
        p = writeChars(p, entry.key.constData(), entry.key.size());
        p = writeLiteral(p, "\":");
        p = writeHist(p, entry.id, *entry.hist, entry.title);
    }
    p = writeLiteral(p, "}}");
    out.resize(int(p - out.constData()));
    return out;
}
