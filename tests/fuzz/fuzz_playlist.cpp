// libFuzzer target for the playlist reading: whatever a server sends, the
// reader must not crash or hang, and what it keeps must be a network
// address of a scheme stations use.
#include <QByteArray>
#include <QUrl>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "playback/Playlist.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const QUrl base(QStringLiteral("http://radio.example.net/lists/station.asx"));
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const arvel::Playlist playlist = arvel::parsePlaylist(bytes, base);
    arvel::mayBePlaylist(bytes);
    if (playlist.entries.size() > 64)
        std::abort();
    for (const QUrl &url : playlist.entries) {
        if (!url.isValid() || url.host().isEmpty() || !arvel::isStreamScheme(url.scheme())) {
            std::fprintf(stderr, "kept %s\n", qPrintable(url.toString()));
            std::abort();
        }
    }
    return 0;
}
