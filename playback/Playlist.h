#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QUrl>

namespace arvel {

// The playlist kinds read here. The media library reads none of them
// itself, so that their loops, nesting and addresses are under our control;
// an HLS media list alone is handed to it, being a stream, once read here.
enum class PlaylistKind {
    None,
    Asx,
    Xspf,
    Reference,
    M3u,
    Pls,
    Hls,         // an HLS media list: segments
    HlsVariants, // an HLS master list: entries are the HLS lists it names
};

struct Playlist {
    PlaylistKind kind = PlaylistKind::None;
    QList<QUrl> entries; // in the order to try them
    QStringList refused; // schemes of entries left out
    // False for an HLS media list the library would reload without pause
    // (a live list whose target duration is under a second, or missing).
    bool fit = true;
};

// Recognises the playlists above by their content and lists their stream
// addresses, relative ones resolved against base. Only network addresses of
// the schemes stations use are kept. Runs in time linear in the input.
Playlist parsePlaylist(const QByteArray &data, const QUrl &base);

// True for addresses whose name says they are one of the kinds above, so
// they can be fetched and read before the library gets a try.
bool looksLikeOwnPlaylist(const QUrl &address);

// False once the first bytes of a reply show it is no text at all (a live
// stream, say), so its fetch can stop there.
bool mayBePlaylist(QByteArrayView start);

// True for the schemes stations use: http(s), the MMS variants, RTSP, RTMP(S).
bool isStreamScheme(const QString &scheme);

} // namespace arvel
