#pragma once

class QCoreApplication;

namespace arvel {

// Qt's own texts (standard buttons, the text fields' context menus) in
// Russian, whatever the system's language: the program speaks only Russian.
// Returns false when the translations are not installed.
bool loadQtTranslations(QCoreApplication &app);

} // namespace arvel
