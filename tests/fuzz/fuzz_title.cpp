// libFuzzer target for the title decoder: whatever bytes a stream sends,
// the title shown is bounded, has no control or direction-changing
// characters and no broken surrogate pairs.
#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <cstdlib>

#include "playback/StreamTitle.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString title = arvel::decodeStreamTitle(bytes);
    const QList<uint> characters = title.toUcs4();
    if (characters.size() > arvel::kMaxStreamTitleChars)
        std::abort();
    for (qsizetype i = 0; i < title.size(); ++i) {
        const QChar c = title[i];
        if (c.isHighSurrogate() && (i + 1 >= title.size() || !title[i + 1].isLowSurrogate()))
            std::abort();
        if (c.isLowSurrogate() && (i == 0 || !title[i - 1].isHighSurrogate()))
            std::abort();
    }
    for (const uint c : characters) {
        if (c < 0x20 || (c >= 0x7F && c < 0xA0) || (c >= 0x202A && c <= 0x202E) ||
            (c >= 0x2066 && c <= 0x2069))
            std::abort();
    }
    if (title.startsWith(u' ') || title.endsWith(u' ') || title.contains(QStringLiteral("  ")))
        std::abort();
    arvel::isValidUtf8(bytes, true);
    return 0;
}
