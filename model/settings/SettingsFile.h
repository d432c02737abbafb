#pragma once

#include <QByteArray>
#include <QString>

#include "model/state/SettingsLocation.h"

class QIODevice;

namespace arvel {

// "Arvel.ini" of the running program: written in the program's folder, or in
// the user's settings folder when the program's cannot be written; start-up
// reads the newer of the two where both folders hold one.
SettingsLocation settingsFileLocation();

// Start-up: restores the favourites, CurStrana and CurRadio from the file,
// then sends an empty favourites section back to section 1. Expects the
// catalogue loaded, section 0 empty and CurStrana 1. A missing, foreign or
// broken file leaves the defaults wherever it cannot be read.
void readSettings(const QString &path);
// The same over an open device; the file's checks are the caller's.
void readSettingsFrom(QIODevice &device);

// What SaveINI writes: the favourites, CurStrana and CurRadio.
QByteArray settingsFileContent();
// Replaces the file only once the new content is complete on disk, and a
// link there by a file of its own; false when nothing was written (no
// access, read-only file, a failed write).
bool writeSettings(const QString &path);

} // namespace arvel
