/*
 * Loads Qt's Russian texts and installs them. Installing does not take ownership, so the
 * translator is the application's child and lives as long as it.
 */
#include "app/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

using namespace Qt::StringLiterals;

namespace arvel {

bool loadQtTranslations(QCoreApplication &app)
{
    auto *base = new QTranslator(&app);
    if (!base->load(u"qtbase_ru"_s, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete base;
        return false;
    }
    QCoreApplication::installTranslator(base);
    return true;
}

} // namespace arvel
