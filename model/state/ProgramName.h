#pragma once

#include <QString>

namespace arvel {

// The program's name, in UTF-8: the start of the window's caption, the tray
// tip at start-up, the shortcut file's name, the exit question's title and
// what the media controls and the sound server's mixer call the program.
inline constexpr char kProgramName[] = "Радиоприёмник ARVEL";

inline QString programName()
{
    return QString::fromUtf8(kProgramName);
}

} // namespace arvel
