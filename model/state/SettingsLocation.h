#pragma once

#include <QString>

#include <initializer_list>

namespace arvel {

// Where the program's settings files live. They are written beside the
// program while its folder can be written (a portable copy keeps everything
// with it); otherwise, as for a system-wide install, in the user's
// configuration folder. Start-up reads the newer of the two copies, so a
// folder that changes between runs never hides the latest one. Every
// settings file of the program follows this one rule.

// The program's settings file; where it lies follows the rule below.
inline constexpr char kSettingsFileName[] = "Arvel.ini";

// $XDG_CONFIG_HOME/arvel, by default ~/.config/arvel. A relative
// XDG_CONFIG_HOME is ignored, as the base-directory rules say.
QString userSettingsFolder();

// True when this process may create files in the folder.
bool folderWritable(const QString &folder);

struct SettingsLocation {
    QString folder;    // where the file is written
    QString readPath;  // what start-up reads
    QString writePath; // what the exit writes
};

// The rule itself, for a program in programFolder and a user whose own
// folder is userFolder. Where only one of the two holds the file, that one
// is read; where both do, the one changed last (the written one on a tie).
SettingsLocation locateSettings(const QString &programFolder, const QString &userFolder,
                                const QString &name);

// The folder of the running program's settings files.
QString settingsFolder();
// The running program's settings file of that name ("Arvel.ini").
SettingsLocation locateSettings(const QString &name);
// Makes the folder a settings file goes into when it is missing (the user's
// folder before the first exit); false when that fails.
bool makeFolderOf(const QString &path);

// Removes what writes cut short by a kill left of the named files in both
// folders of the running program.
void removeSettingsLeftovers(std::initializer_list<const char *> names);

} // namespace arvel
