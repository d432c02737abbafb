#pragma once

#include <QString>
#include <QUrl>

#include <functional>

namespace arvel {

// Hands an address to the user's default handler, as the desktop's "open"
// does (as a rule the web browser). Never builds a command line.
void shellOpen(const QString &address);

// The address as the desktop gets it: a web or file address unchanged, an
// existing file named relative to the program's folder as that file, a bare
// host name as a web address. Empty or unusable text gives an empty URL.
QUrl shellOpenUrl(const QString &address);

// Who opens an address outside the program: shellOpen, or a test's own.
using ShellOpenHandler = std::function<void(const QString &address)>;

} // namespace arvel
