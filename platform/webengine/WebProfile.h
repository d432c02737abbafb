#pragma once

#include <QString>

class QWebEngineProfile;

namespace arvel {

// The one web profile every browser control of the program shares: off the
// record (nothing written to disk), no HTTP cache, no persistent cookies.
// The first call also sets the engine's helper-process flags, so it has to
// come before any other use of the web engine. Owned by the application.
QWebEngineProfile *sharedWebProfile();

// The style sheet that gives pages written for Windows the fonts they name:
// a heavy sans for "Arial Black", and no scroll bars for <body scroll=no>.
QString windowsPageStyleSheet();

// Text as a JavaScript string literal, quotes included.
QString javaScriptString(const QString &text);

// Installs the engine's Russian translation (its context menu, its dialogs)
// once; done by the first sharedWebProfile.
void loadWebEngineTranslation();

} // namespace arvel
