#include "StoredDocumentCodec.h"

#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

constexpr int wholeLevel = 3;
// Edit scripts are small: the strongest level costs little on them.
constexpr int scriptLevel = 19;
constexpr int strongScriptLimit = 64 * 1024;
// Bytes that must agree for the texts to count as in step again after a difference.
constexpr int syncLength = 12;
// How far (in both texts together) a difference is looked past before the whole base is searched.
constexpr int nearSearch = 64;
// Comparisons a change may cost per byte of text; texts that differ that much are stored whole.
constexpr qint64 searchBudgetPerByte = 32;
constexpr int indexBits = 20;
constexpr int indexStep = 8;

// A change's check: a zstd skippable frame after the script's frame (zstd itself passes over it),
// holding the crc32 of the text the change rebuilds, little-endian.
constexpr quint32 checkMagic = ZSTD_MAGIC_SKIPPABLE_START + 7;
constexpr int checkSize = 12;

quint32 textCheck(const QByteArray &text)
{
    return quint32(crc32_z(crc32_z(0, nullptr, 0), reinterpret_cast<const Bytef *>(text.constData()),
                           size_t(text.size())));
}

void putLittle32(QByteArray &out, quint32 value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.append(char(value >> shift));
}

quint32 little32(const char *p)
{
    return quint32(quint8(p[0])) | quint32(quint8(p[1])) << 8 | quint32(quint8(p[2])) << 16
           | quint32(quint8(p[3])) << 24;
}

// A zstd block can hold 128 kB in four bytes (a repeated byte): no frame decodes to more.
quint64 largestContent(int storedSize)
{
    return (quint64(storedSize) / 4 + 1) * ZSTD_BLOCKSIZE_MAX;
}

void putNumber(QByteArray &out, quint64 value)
{
    while (value >= 0x80) {
        out.append(char(value | 0x80));
        value >>= 7;
    }
    out.append(char(value));
}

void putSigned(QByteArray &out, qint64 value)
{
    putNumber(out, (quint64(value) << 1) ^ quint64(value >> 63));
}

class ScriptReader
{
public:
    explicit ScriptReader(const QByteArray &script) : m_p(script.constData()), m_end(m_p + script.size()) {}

    bool atEnd() const { return m_p == m_end; }
    bool number(quint64 &value)
    {
        value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (m_p == m_end)
                return false;
            const auto byte = quint8(*m_p++);
            value |= quint64(byte & 0x7f) << shift;
            if (!(byte & 0x80))
                return shift < 63 || byte <= 1;
        }
        return false;
    }
    bool signedNumber(qint64 &value)
    {
        quint64 raw = 0;
        if (!number(raw))
            return false;
        value = qint64(raw >> 1) ^ -qint64(raw & 1);
        return true;
    }
    const char *take(quint64 size)
    {
        if (size > quint64(m_end - m_p))
            return nullptr;
        const char *start = m_p;
        m_p += size;
        return start;
    }

private:
    const char *m_p;
    const char *m_end;
};

// Base positions of sampled 12-byte spans, by hash; built only when a difference is not near.
class BaseIndex
{
public:
    explicit BaseIndex(const QByteArray &base) : m_base(base) {}

    // A base position whose span equals the one at `text`, or -1.
    qint64 find(const char *text)
    {
        if (m_slots.empty()) {
            m_slots.assign(size_t(1) << indexBits, -1);
            for (int p = 0; p + syncLength <= m_base.size(); p += indexStep)
                m_slots[hash(m_base.constData() + p)] = p;
        }
        const qint64 p = m_slots[hash(text)];
        return p >= 0 && std::memcmp(m_base.constData() + p, text, syncLength) == 0 ? p : -1;
    }

private:
    static size_t hash(const char *p)
    {
        quint64 a = 0;
        quint32 b = 0;
        std::memcpy(&a, p, 8);
        std::memcpy(&b, p + 8, 4);
        return size_t(((a ^ (quint64(b) << 29)) * 0x9E3779B97F4A7C15ull) >> (64 - indexBits));
    }

    const QByteArray &m_base;
    std::vector<qint32> m_slots; // a QByteArray's positions fit
};

// The edit script: the base's and the text's lengths, then steps of (bytes copied from the base
// at its cursor, bytes inserted with the bytes themselves, the cursor's move), until the text is
// complete. Empty when it would grow past `sizeLimit` bytes.
std::optional<QByteArray> editScript(const QByteArray &base, const QByteArray &text, qint64 sizeLimit)
{
    QByteArray script;
    putNumber(script, quint64(base.size()));
    putNumber(script, quint64(text.size()));
    const char *a = base.constData();
    const char *b = text.constData();
    const qint64 m = base.size();
    const qint64 n = text.size();
    BaseIndex index(base);
    qint64 budget = searchBudgetPerByte * std::max<qint64>(n, 1024);
    qint64 i = 0; // in the text
    qint64 j = 0; // in the base
    for (;;) {
        qint64 copy = 0;
        while (i + copy < n && j + copy < m && b[i + copy] == a[j + copy])
            ++copy;
        i += copy;
        j += copy;
        putNumber(script, quint64(copy));
        if (i == n) {
            putNumber(script, 0);
            putSigned(script, 0);
            return script;
        }
        // In step again at the nearest point where the next span agrees.
        qint64 inserted = -1;
        qint64 jump = 0;
        for (int sum = 1; sum <= nearSearch && inserted < 0; ++sum) {
            budget -= sum + 1;
            for (int k = 0; k <= sum; ++k) {
                const int l = sum - k;
                if (i + k + syncLength <= n && j + l + syncLength <= m
                    && std::memcmp(b + i + k, a + j + l, syncLength) == 0) {
                    inserted = k;
                    jump = l;
                    break;
                }
            }
        }
        if (inserted < 0) {
            inserted = n - i;
            for (qint64 k = 0; i + k + syncLength <= n; ++k) {
                --budget;
                const qint64 p = index.find(b + i + k);
                if (p >= 0) {
                    inserted = k;
                    jump = p - j;
                    break;
                }
            }
        }
        putNumber(script, quint64(inserted));
        script.append(b + i, int(inserted));
        putSigned(script, jump);
        i += inserted;
        j += jump;
        if (script.size() > sizeLimit || budget < 0)
            return std::nullopt;
    }
}

QByteArray zstdFrame(const QByteArray &content, int level)
{
    std::unique_ptr<ZSTD_CCtx, size_t (*)(ZSTD_CCtx *)> context(ZSTD_createCCtx(), ZSTD_freeCCtx);
    ZSTD_CCtx_setParameter(context.get(), ZSTD_c_compressionLevel, level);
    ZSTD_CCtx_setParameter(context.get(), ZSTD_c_checksumFlag, 1);
    QByteArray frame(int(ZSTD_compressBound(size_t(content.size()))), Qt::Uninitialized);
    const size_t size = ZSTD_compress2(context.get(), frame.data(), size_t(frame.size()), content.constData(),
                                       size_t(content.size()));
    if (ZSTD_isError(size))
        return QByteArray(); // only when out of memory; such a row reads as damaged
    frame.resize(int(size));
    return frame;
}

std::optional<QByteArray> fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return std::nullopt;
}

std::optional<QByteArray> zstdContent(const QByteArray &frame, QString *error)
{
    const unsigned long long size = ZSTD_getFrameContentSize(frame.constData(), size_t(frame.size()));
    if (size == ZSTD_CONTENTSIZE_ERROR || size == ZSTD_CONTENTSIZE_UNKNOWN)
        return fail(error, QStringLiteral("not a zstd frame of known size"));
    if (size > largestContent(frame.size()) || size > quint64(std::numeric_limits<int>::max() / 2))
        return fail(error, QStringLiteral("the frame claims more text than it can hold"));
    QByteArray content(int(size), Qt::Uninitialized);
    const size_t got = ZSTD_decompress(content.data(), size_t(content.size()), frame.constData(), size_t(frame.size()));
    if (ZSTD_isError(got))
        return fail(error, QStringLiteral("the zstd frame does not decompress (%1)")
                               .arg(QString::fromLatin1(ZSTD_getErrorName(got))));
    if (got != size)
        return fail(error, QStringLiteral("the zstd frame holds other than its stated size"));
    return content;
}

std::optional<QByteArray> applyScript(const QByteArray &script, const QByteArray &base, QString *error)
{
    ScriptReader in(script);
    quint64 baseSize = 0;
    quint64 textSize = 0;
    if (!in.number(baseSize) || !in.number(textSize))
        return fail(error, QStringLiteral("the change has no header"));
    if (baseSize != quint64(base.size()))
        return fail(error, QStringLiteral("the change was made against a text of %1 bytes, its base has %2")
                               .arg(baseSize)
                               .arg(base.size()));
    if (textSize > quint64(std::numeric_limits<int>::max() / 2))
        return fail(error, QStringLiteral("the change claims a text of %1 bytes").arg(textSize));
    QByteArray text;
    text.reserve(int(std::min<quint64>(textSize, quint64(base.size()) + quint64(script.size()))));
    qint64 cursor = 0;
    while (!in.atEnd()) {
        quint64 copy = 0;
        quint64 inserted = 0;
        qint64 jump = 0;
        if (!in.number(copy) || copy > quint64(base.size() - cursor) || copy > textSize - quint64(text.size()))
            return fail(error, QStringLiteral("the change copies past its base or its text"));
        text.append(base.constData() + cursor, int(copy));
        cursor += qint64(copy);
        const char *bytes = nullptr;
        if (!in.number(inserted) || inserted > textSize - quint64(text.size())
            || !(bytes = in.take(inserted)))
            return fail(error, QStringLiteral("the change inserts past its text"));
        text.append(bytes, int(inserted));
        if (!in.signedNumber(jump) || jump < -cursor || jump > base.size() - cursor)
            return fail(error, QStringLiteral("the change moves outside its base"));
        cursor += jump;
    }
    if (quint64(text.size()) != textSize)
        return fail(error, QStringLiteral("the change ends before its text does"));
    return text;
}

} // namespace

QByteArray StoredDocumentCodec::encodeWhole(const QByteArray &text)
{
    return zstdFrame(text, wholeLevel);
}

std::optional<QByteArray> StoredDocumentCodec::encodeChange(const QByteArray &base, const QByteArray &text,
                                                            int sizeLimit)
{
    // A script that is already half the text will not compress below the whole frame.
    const std::optional<QByteArray> script = editScript(base, text, std::max<qint64>(1024, text.size() / 2));
    if (!script)
        return std::nullopt;
    QByteArray frame = zstdFrame(*script, script->size() <= strongScriptLimit ? scriptLevel : wholeLevel);
    if (frame.isEmpty() || frame.size() + checkSize >= sizeLimit)
        return std::nullopt;
    putLittle32(frame, checkMagic);
    putLittle32(frame, 4);
    putLittle32(frame, textCheck(text));
    return frame;
}

std::optional<QByteArray> StoredDocumentCodec::decode(Form form, const QByteArray &stored, const QByteArray &base,
                                                      QString *error, Check verify)
{
    switch (form) {
    case Form::Text:
        return stored;
    case Form::Zlib: {
        // The length header, then a zlib stream, which expands at most 1032-fold.
        if (stored.size() < 4)
            return fail(error, QStringLiteral("the compressed text has no length"));
        const quint64 length = (quint64(quint8(stored[0])) << 24) | (quint64(quint8(stored[1])) << 16)
                               | (quint64(quint8(stored[2])) << 8) | quint64(quint8(stored[3]));
        if (length > quint64(stored.size() - 4) * 1032 + 64)
            return fail(error, QStringLiteral("the compressed text claims more than it can hold"));
        QByteArray text = qUncompress(stored);
        if (text.isEmpty() && length != 0)
            return fail(error, QStringLiteral("the compressed text does not decompress"));
        return text;
    }
    case Form::Whole:
        return zstdContent(stored, error);
    case Form::Change: {
        // The script's frame, then its check; a change written before the check was kept has none.
        const size_t frameSize = ZSTD_findFrameCompressedSize(stored.constData(), size_t(stored.size()));
        if (ZSTD_isError(frameSize))
            return fail(error, QStringLiteral("not a zstd frame of known size"));
        const QByteArray check = QByteArray::fromRawData(stored.constData() + frameSize, stored.size() - int(frameSize));
        if (!check.isEmpty()
            && (check.size() != checkSize || little32(check.constData()) != checkMagic || little32(check.constData() + 4) != 4))
            return fail(error, QStringLiteral("the change's check is damaged"));
        const std::optional<QByteArray> script = zstdContent(stored.left(int(frameSize)), error);
        if (!script)
            return std::nullopt;
        std::optional<QByteArray> text = applyScript(*script, base, error);
        if (text && verify == Check::Verify && !check.isEmpty() && textCheck(*text) != little32(check.constData() + 8))
            return fail(error, QStringLiteral("the text rebuilt on its base does not match the change's check (the base "
                                              "is not the text the change was made against)"));
        return text;
    }
    }
    return fail(error, QStringLiteral("unknown form"));
}
