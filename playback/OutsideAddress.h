#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace arvel {

// A station that is not in the catalogue, as the desktop hands it over: a
// stream address, or a playlist file of stream addresses. A local file may
// name network streams only, as a remote playlist may.
struct OutsideStation {
    QList<QUrl> entries; // the address, or the file's streams in their order
    QString name;        // what the caption says plays
    QString error;       // in Russian, when there is nothing to play
};

// text: an address ("http://…", "mms://…", "file:///…") or a local path,
// relative ones against folder (the launching program's working folder).
OutsideStation resolveOutsideAddress(const QString &text, const QString &folder);

// A relative path made absolute against folder, so that another process
// (the running instance) reads the same file; addresses stay as they are.
QString absoluteOutsideAddress(const QString &text, const QString &folder);

// What the program opens, as MPRIS and the desktop entry declare it.
QStringList outsideSchemes();
QStringList outsideMimeTypes();

} // namespace arvel
