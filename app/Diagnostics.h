#pragma once

#include <QString>

namespace arvel {

// Without the developer's switch nothing Qt reports reaches the terminal.
// Called before the application object exists, so that its own start is quiet too.
void silenceQtOutput();

// From the first call until the second, a fatal error of Qt's is the window
// system missing (no display, or none that answers): the program says so in
// one line and ends with status 1, where Qt would abort without a word.
void watchForMissingDisplay();
void windowSystemReached();

// That line: what is missing, from the variables that choose the display.
QString missingDisplayMessage(const QString &platform, const QString &display,
                              const QString &waylandDisplay);

} // namespace arvel
