#include "playback/OutsideAddress.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "playback/Playlist.h"

using namespace Qt::StringLiterals;

namespace arvel {

namespace {
// As much as a playlist fetched from a server may hold.
constexpr qint64 kMaxFileBytes = 256 * 1024;
// Longer than any address a station has; more is not an address.
constexpr qsizetype kMaxTextLength = 8 * 1024;

bool isLocal(const QString &text)
{
    const QUrl url(text);
    return url.scheme().isEmpty() || url.isLocalFile() || QDir::isAbsolutePath(text);
}

QString localPath(const QString &text, const QString &folder)
{
    const QUrl url(text);
    const QString path = url.isLocalFile() ? url.toLocalFile() : text;
    return QDir::cleanPath(QDir(folder).absoluteFilePath(path));
}

OutsideStation failed(const QString &error)
{
    return {{}, {}, error};
}

OutsideStation fromFile(const QString &path)
{
    const QFileInfo info(path);
    const QString shown = info.fileName();
    if (!info.exists())
        return failed(u"Файл «%1» не найден"_s.arg(shown));
    // A FIFO or a device would never end; a huge file is no playlist.
    if (!info.isFile() || info.size() > kMaxFileBytes)
        return failed(u"«%1» — не список радиостанций"_s.arg(shown));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failed(u"Файл «%1» не открывается"_s.arg(shown));
    const QByteArray data = file.read(kMaxFileBytes);
    const Playlist playlist = parsePlaylist(data, QUrl::fromLocalFile(info.absoluteFilePath()));
    // An HLS list names its parts beside itself, on this disk: nothing a
    // station's list may do.
    if (playlist.kind == PlaylistKind::None || playlist.kind == PlaylistKind::Hls)
        return failed(u"«%1» — не список радиостанций"_s.arg(shown));
    if (playlist.entries.isEmpty())
        return failed(u"В файле «%1» нет адресов радиостанций"_s.arg(shown));
    return {playlist.entries, info.completeBaseName(), {}};
}
} // namespace

QString absoluteOutsideAddress(const QString &text, const QString &folder)
{
    if (text.size() > kMaxTextLength || !isLocal(text))
        return text;
    return localPath(text, folder);
}

OutsideStation resolveOutsideAddress(const QString &text, const QString &folder)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > kMaxTextLength)
        return failed(u"Нет адреса радиостанции"_s);
    if (isLocal(trimmed))
        return fromFile(localPath(trimmed, folder));
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !isStreamScheme(url.scheme()))
        return failed(
            u"Адрес «%1» не открывается: это не адрес радиопотока"_s.arg(trimmed.left(80)));
    return {{url}, url.host(), {}};
}

QStringList outsideSchemes()
{
    return {u"http"_s, u"https"_s, u"mms"_s,   u"mmsh"_s, u"mmst"_s,
            u"rtsp"_s, u"rtmp"_s,  u"rtmps"_s, u"file"_s};
}

QStringList outsideMimeTypes()
{
    // The playlist files read here; a local HLS list is not one of them.
    return {u"audio/x-scpls"_s,  u"audio/x-mpegurl"_s, u"audio/mpegurl"_s,
            u"audio/x-ms-asx"_s, u"video/x-ms-asf"_s,  u"application/xspf+xml"_s};
}

} // namespace arvel
