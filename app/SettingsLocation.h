#pragma once

#include <QString>

namespace arvel {

// Where the program's settings files live. Beside the program while its
// folder can be written (a portable copy keeps everything with it);
// otherwise, as for a system-wide install, in the user's configuration
// folder. Every settings file of the program follows this one rule.

// The program's settings file; where it lies follows the rule below.
inline constexpr char kSettingsFileName[] = "Arvel.ini";

// $XDG_CONFIG_HOME/arvel, by default ~/.config/arvel.
QString userSettingsFolder();

// True when this process may create files in the folder.
bool folderWritable(const QString &folder);

struct SettingsLocation {
    QString folder;    // where the file is written
    QString readPath;  // what start-up reads
    QString writePath; // what the exit writes
};

// The rule itself, for a program in programFolder and a user whose own
// folder is userFolder. Outside a writable program folder, a file already
// beside the program is read until the user's folder holds its own copy,
// and so carried over at the first exit.
SettingsLocation locateSettings(const QString &programFolder, const QString &userFolder,
                                const QString &name);

// The folder of the running program's settings files.
QString settingsFolder();
// The running program's settings file of that name ("Arvel.ini").
SettingsLocation locateSettings(const QString &name);
// Makes the folder a settings file goes into when it is missing (the user's
// folder before the first exit); false when that fails.
bool makeFolderOf(const QString &path);

} // namespace arvel
