#include "playback/StreamTitle.h"

#include <QList>

#include <algorithm>
#include <array>

namespace arvel {

namespace {

// Bytes read at most; a title past this is cut anyway, and ICY packets are
// at most 4080 bytes, so only broken or hostile streams send more.
constexpr qsizetype kMaxTitleBytes = 4 * kMaxStreamTitleChars;

// windows-1251, 0x80 to 0xBF; 0xC0 to 0xFF are U+0410 to U+044F in order.
constexpr std::array<char16_t, 64> kCp1251High = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // B8
};

QString fromWindows1251(QByteArrayView bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80)
            text += QChar(char16_t(b));
        else if (b < 0xC0)
            text += QChar(kCp1251High[b - 0x80]);
        else
            text += QChar(char16_t(0x0410 + (b - 0xC0)));
    }
    return text;
}

// UTF-8, without the U+FFFD of a sequence cut off at the end.
QString fromUtf8(QByteArrayView bytes)
{
    QString text = QString::fromUtf8(bytes);
    if (!isValidUtf8(bytes) && text.endsWith(QChar(QChar::ReplacementCharacter)))
        text.chop(1);
    return text;
}

bool isControl(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x2028 || c == 0x2029;
}

// Invisible format characters: direction overrides, embeddings and
// isolates (which could turn the display around), marks, zero widths, the
// byte-order mark, tags. The two joiners stay: emoji and some scripts need them.
bool isInvisibleFormat(char32_t c)
{
    return QChar::category(c) == QChar::Other_Format && c != 0x200C && c != 0x200D;
}

} // namespace

bool isValidUtf8(QByteArrayView bytes, bool allowCutEnd)
{
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        char32_t min = 0;
        char32_t c = 0;
        if ((b & 0xE0) == 0xC0) {
            length = 2, min = 0x80, c = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            length = 3, min = 0x800, c = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            length = 4, min = 0x10000, c = b & 0x07;
        } else {
            return false;
        }
        for (int k = 1; k < length; ++k) {
            if (i + k >= n)
                return allowCutEnd;
            const auto t = static_cast<unsigned char>(bytes[i + k]);
            if ((t & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (t & 0x3F);
        }
        if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

// Servers with fixed buffers cut titles mid-character: UTF-8 text whose last
// sequence is incomplete is still UTF-8, as long as it holds other
// non-ASCII characters (a lone high byte at the end is windows-1251).
static bool isCutUtf8(QByteArrayView bytes)
{
    qsizetype start = bytes.size();
    while (start > 0 && bytes.size() - start < 3 && (bytes[start - 1] & 0xC0) == 0x80)
        --start;
    if (start == 0 || (static_cast<unsigned char>(bytes[start - 1]) & 0xC0) != 0xC0)
        return false;
    const QByteArrayView head = bytes.first(start - 1);
    return isValidUtf8(bytes, true) &&
           std::any_of(head.begin(), head.end(), [](char c) { return c & 0x80; });
}

QString decodeStreamTitle(const QByteArray &raw)
{
    const bool cut = raw.size() > kMaxTitleBytes;
    const QByteArrayView bytes = QByteArrayView(raw).first(cut ? kMaxTitleBytes : raw.size());
    QString text;
    if (isValidUtf8(bytes) || isCutUtf8(bytes)) {
        text = fromUtf8(bytes);
    } else {
        // Some servers join parts of both kinds ("artist - title" from two
        // sources): each run of non-ASCII bytes is read on its own.
        qsizetype i = 0;
        while (i < bytes.size()) {
            qsizetype end = i;
            const bool high = bytes[i] & 0x80;
            while (end < bytes.size() && bool(bytes[end] & 0x80) == high)
                ++end;
            const QByteArrayView run = bytes.sliced(i, end - i);
            if (!high)
                text += QString::fromLatin1(run);
            else if (isValidUtf8(run) || (end == bytes.size() && isCutUtf8(run)))
                text += fromUtf8(run);
            else
                text += fromWindows1251(run);
            i = end;
        }
    }

    QString clean;
    clean.reserve(text.size());
    bool blank = true; // drops leading blanks and folds runs
    qsizetype characters = 0;
    bool over = cut;
    for (const char32_t c : text.toUcs4()) {
        if (isInvisibleFormat(c))
            continue;
        if (isControl(c) || QChar::isSpace(c)) {
            if (!blank) {
                clean += u' ';
                ++characters;
            }
            blank = true;
            continue;
        }
        blank = false;
        clean += QString::fromUcs4(&c, 1);
        ++characters;
        if (characters > kMaxStreamTitleChars) {
            over = true;
            break;
        }
    }
    if (clean.endsWith(u' '))
        clean.chop(1);

    // The limit counts characters, not UTF-16 units.
    if (over) {
        QList<uint> kept = clean.toUcs4();
        kept.resize(std::min<qsizetype>(kept.size(), kMaxStreamTitleChars - 1));
        clean =
            QString::fromUcs4(reinterpret_cast<const char32_t *>(kept.constData()), kept.size());
        if (clean.endsWith(u' '))
            clean.chop(1);
        clean += u'…';
    }
    return clean;
}

} // namespace arvel
