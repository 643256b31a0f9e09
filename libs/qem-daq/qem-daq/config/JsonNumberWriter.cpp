#include "JsonNumberWriter.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

using u128 = unsigned __int128;

constexpr double twoTo53 = 9007199254740992.0;
constexpr double twoTo64 = 18446744073709551616.0;
// Digits are copied in fixed-size blocks: up to this many characters may be written past a number.
constexpr int copyBlock = jsonWriteSlack / 2;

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

// Writes exactly eight digits of `value` (below 10^8), leading zeros included, with a handful of
// multiplications on one 64-bit word: both 4-digit halves, then all 2-digit pairs, then all
// digits at once.
void writeEightDigits(char *p, quint32 value)
{
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the digits are laid out for a little-endian word");
    const quint64 halves = quint64(value / 10000) | (quint64(value % 10000) << 32);
    const quint64 hundreds = ((halves * 10486) >> 20) & 0x0000007F0000007Full; // each half / 100
    const quint64 pairs = ((halves - 100 * hundreds) << 16) | hundreds;       // 4 pairs, in order
    quint64 tens = ((pairs * 103) >> 10) & 0x000F000F000F000Full;            // each pair / 10
    tens |= (pairs - 10 * tens) << 8;                                         // 8 digits, in order
    tens |= 0x3030303030303030ull;
    std::memcpy(p, &tens, 8);
}

// Writes `value` with `digitCount` digits and returns the end: eight digits at a time, the
// digits of every number pass through here.
char *writeUnsigned(char *p, quint64 value, int digitCount)
{
    char *const end = p + digitCount;
    char *q = end;
    while (value >= 100000000) {
        q -= 8;
        writeEightDigits(q, quint32(value % 100000000));
        value /= 100000000;
    }
    quint32 rest = quint32(value);
    if (rest >= 10000) {
        q -= 4;
        writeFourDigits(q, rest % 10000);
        rest /= 10000;
    }
    if (rest >= 100) {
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

char *writeUnsigned(char *p, quint64 value)
{
    return writeUnsigned(p, value, decimalDigitCount(value));
}

// Stores the `count` digits of `nearest` as the shortest digits without their trailing zeros
// (eight, four and two at a time before single ones).
void storeWithoutTrailingZeros(quint64 nearest, int count, ShortestDigits *out)
{
    if (nearest % 100000000 == 0) {
        nearest /= 100000000;
        count -= 8;
    }
    if (nearest % 10000 == 0) {
        nearest /= 10000;
        count -= 4;
    }
    if (nearest % 100 == 0) {
        nearest /= 100;
        count -= 2;
    }
    while (nearest % 10 == 0) {
        nearest /= 10;
        --count;
    }
    out->count = int(writeUnsigned(out->digits, nearest, count) - out->digits);
}

// The decimal found by a search: `nearest`, of `count` digits, with the decimal point after
// `decimalPoint` of them; the shortest stage of a search drops its trailing zeros.
inline void storeFound(quint64 nearest, int count, int decimalPoint, bool shortestStage, ShortestDigits *out)
{
    out->decimalPoint = decimalPoint;
    if (shortestStage)
        storeWithoutTrailingZeros(nearest, count, out);
    else
        out->count = int(writeUnsigned(out->digits, nearest, count) - out->digits);
}

// The parts of a double the searches read.
struct DoubleParts
{
    int biasedExponent = 0;
    quint64 fraction = 0; // the 52 stored bits
    int binaryExponent() const { return biasedExponent - 1023; }
};

// Splits a magnitude the searches cover exactly (1e-7 up to 2^53); false outside that range.
inline bool searchableParts(double magnitude, DoubleParts *parts)
{
    if (!(magnitude >= 1e-7 && magnitude < twoTo53))
        return false;
    quint64 bits;
    std::memcpy(&bits, &magnitude, sizeof bits);
    parts->biasedExponent = int(bits >> 52);
    parts->fraction = bits & ((quint64(1) << 52) - 1);
    return true;
}

// floor(binaryExponent * log10(2)), the decimal exponent of 2^binaryExponent.
constexpr int decimalExponentOf(int binaryExponent)
{
    return (binaryExponent * 78913) >> 18;
}

enum Verdict { Found, NoDecimal, Undecided };

// The value times 10^k as whole + fraction / one (one = 2^shift), exactly, with the bounds that
// every stage of the shortest-digits search compares against.
struct ScaledValue
{
    quint64 whole = 0;
    u128 fraction = 0;
    u128 one = 0;
    u128 limit = 0;       // twice half a unit in the last place, in units of 1 / one: 10^k
    quint64 halfUlp = 0;  // more than half a unit in the last place, in units of `whole`
    int k = 0;
};

// The nearest decimal with `Unit` times coarser digits than `whole`: Found and written to *out
// when it reads back as the value, NoDecimal when it does not, Undecided on an exact tie.
template <quint64 Unit>
int nearestThatReadsBack(const ScaledValue &v, ShortestDigits *out)
{
    constexpr int dropped = Unit == 100 ? 2 : Unit == 10 ? 1 : 0;
    const quint64 upper = v.whole / Unit;
    const quint64 below = v.whole % Unit;
    // A value farther than half a unit in the last place from every multiple of Unit has no
    // decimal of these digits (most values): decided without wide arithmetic.
    if (Unit > 1 && below > v.halfUlp && Unit - below > v.halfUlp + 1)
        return NoDecimal;
    // The value's distance above upper * Unit, and below (upper + 1) * Unit.
    const u128 rest = below * v.one + v.fraction;
    const u128 full = Unit * v.one;
    const u128 half = Unit == 1 ? v.one >> 1 : (Unit / 2) * v.one;
    if (rest == half)
        return Undecided;
    const bool roundUp = rest > half;
    // Reads back when closer than half a unit in the last place: 2 * distance < 10^k.
    const u128 twice = (roundUp ? full - rest : rest) << 1;
    if (twice == v.limit)
        return Undecided;
    if (twice > v.limit)
        return NoDecimal;
    const quint64 nearest = upper + (roundUp ? 1 : 0);
    const int total = decimalDigitCount(nearest);
    // Only the shortest stage can end in zeros: a 16- or 17-digit decimal ending in 0 would have
    // been found one stage earlier.
    storeFound(nearest, total, total + dropped - v.k, Unit == 100, out);
    return Found;
}

// Exact shortest digits for the values the readout makes (non-integral, between 1e-7 and 2^53):
// the nearest decimal of 15, then 16, then 17 significant digits that still reads back as the
// value, all three taken from one exact scaled integer. An interval of one unit in the last place
// holds at most one 15-digit decimal, so the first that fits is the shortest, and at 16 and 17
// digits the nearest is the one every shortest algorithm picks. False for anything else (and for
// exact ties): the caller then asks the standard library.
bool fastShortestDigits(double magnitude, bool fifteenChecked, ShortestDigits *out)
{
    DoubleParts parts;
    if (!searchableParts(magnitude, &parts))
        return false;
    if (parts.fraction == 0) // a power of two: the interval below is narrower than above
        return false;
    const quint64 significand = parts.fraction | (quint64(1) << 52);
    const int shift = 1075 - parts.biasedExponent; // magnitude = significand / 2^shift
    if (shift <= 0 || shift > 100)
        return false;

    // k decimals after the point give the value 17 digits before it: value * 10^k in [1e16, 1e17).
    int k = 16 - decimalExponentOf(parts.binaryExponent());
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
    ScaledValue v;
    v.whole = whole;
    v.one = u128(1) << shift;
    v.fraction = scaled - whole * v.one;
    v.limit = power10(k);
    v.halfUlp = quint64(v.limit >> (shift + 1)) + 1;
    v.k = k;

    // 15 (unless already ruled out), 16, then 17 digits; the divisors are constants so that no
    // division instruction runs.
    int verdict = fifteenChecked ? NoDecimal : nearestThatReadsBack<100>(v, out);
    if (verdict == NoDecimal)
        verdict = nearestThatReadsBack<10>(v, out);
    if (verdict == NoDecimal)
        verdict = nearestThatReadsBack<1>(v, out);
    return verdict == Found;
}

constexpr double powers10double[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                     1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Values of at most fifteen significant digits (most slice positions times slice times) in double
// arithmetic: the nearest 15-digit decimal, round(value * 10^k) / 10^k, read back by one division
// of two exact doubles, which rounds exactly as reading the decimal does. An interval of one unit
// in the last place holds at most one 15-digit decimal, so when it reads back it is the shortest
// once its trailing zeros are gone. Undecided outside the range where all of this is exact.
int fifteenDigits(double magnitude, ShortestDigits *out)
{
    DoubleParts parts;
    if (!searchableParts(magnitude, &parts))
        return Undecided;
    int k = 14 - decimalExponentOf(parts.binaryExponent()); // value * 10^k in [1e14, 1e16)
    if (k < 1 || k > 22)
        return Undecided;
    double scaled = magnitude * powers10double[k];
    if (scaled >= 1e15) { // the estimate was one too small
        --k;
        scaled = magnitude * powers10double[k];
        if (scaled >= 1e15)
            return Undecided;
    }
    // Half up: at an exact half neither neighbour can read back anyway.
    const quint64 nearest = quint64(scaled + 0.5);
    if (double(nearest) / powers10double[k] != magnitude)
        return NoDecimal;
    const int count = decimalDigitCount(nearest);
    storeFound(nearest, count, count - k, true, out);
    return Found;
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
    const int fifteen = fifteenDigits(magnitude, &shortest);
    if (fifteen != Found && !fastShortestDigits(magnitude, fifteen == NoDecimal, &shortest))
        libraryShortestDigits(magnitude, &shortest);
    const char *digits = shortest.digits;
    const int count = shortest.count;
    const int decimalPoint = shortest.decimalPoint;
    const int exponent = decimalPoint - 1;

    // Values below 2^53 come here only when they have a fraction; every double from 2^53 on is whole.
    const bool integral = magnitude >= twoTo53 && magnitude < twoTo64;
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

} // namespace

char *writeJsonNumber(char *p, double value)
{
    return writeNumber(p, value);
}

char *writeJsonInteger(char *p, qint64 value)
{
    return writeInteger(p, value);
}

char *writeJsonUnsigned(char *p, quint64 value)
{
    return writeUnsigned(p, value);
}

void appendJsonNumber(QByteArray &out, double value)
{
    char buffer[jsonNumberMaxChars + jsonWriteSlack];
    out.append(buffer, int(writeNumber(buffer, value) - buffer));
}
