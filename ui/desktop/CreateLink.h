#pragma once

#include <QString>

#include <cstdint>

namespace arvel {

inline constexpr char kShortcutExtension[] = ".lnk";

// Writes the shortcut file name + ".lnk" into the program's folder. A hot key
// the shell would reject, or a folder that cannot be written, raises
// RunTimeError and leaves no file.
void CreateLink(QString name, QString target, const QString &hotKey, const QString &iconLocation,
                const QString &workingFolder, const std::int16_t &windowStyle);

// The start-up step: creates the program's shortcut unless a file of that
// name is already there; any failure is ignored and tried again next start.
void createShortcutIfMissing();

} // namespace arvel
