#pragma once

#include <QString>
#include <QStringView>

namespace arvel {

// Why a stream could not be opened or went away, as far as the media
// library's messages or the playlist fetch tell.
struct StreamFailure {
    enum class Kind {
        None,
        NoAddress,
        Refused,
        HostNotFound,
        Timeout, // nothing answered
        NoData,  // answered, but sent no stream (an empty body, a stall)
        Http,    // httpStatus holds the code
        Tls,
        Certificate,  // the server's certificate did not pass the check
        Format,       // data that is not a stream the library can decode
        BadPlaylist,  // a playlist without a usable entry
        Protocol,     // an address scheme not allowed; detail names it
        PlaylistLoop, // playlists that name each other, or nest too deep
        AudioDevice,
        NoLibrary,   // the media library is not installed
        NoBuildHost, // a placeholder host: this build has no address for it
        Cut,         // a stream that played and then went away
        Other,
    };
    Kind kind = Kind::None;
    int httpStatus = 0;
    QString detail = {};

    // Errors that retrying will not mend, as long as the stream never played.
    bool isPermanent() const;
    // Errors that a retry at once would only repeat: tried at the slow pace.
    bool isSlow() const;
};

// The plain Russian message the player shows for a failure.
QString failureText(const StreamFailure &failure);

// Reads one error or warning line of the media library (prefix names the
// part that wrote it); Kind::None when the line says nothing about why
// opening failed. The library's own words are English, but the system's
// error texts inside them come in the process's language: those are
// compared with the C library's texts for the same error numbers.
StreamFailure failureFromLibraryMessage(QStringView prefix, QStringView line);

// Keeps the more telling of two failures: the first one found, unless it
// only says that the stream was cut.
StreamFailure moreTelling(const StreamFailure &first, const StreamFailure &next);

} // namespace arvel
