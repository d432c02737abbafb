/*
 * Finds the engine module beside the executable on the first request for a view, keeps its entry
 * point, and passes each request to it, or answers null without one.
 */
#include "platform/WebDocumentView.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>

using namespace Qt::StringLiterals;

namespace arvel {

namespace {

// Set once the entry point is resolved, so asking for it never loads the module.
bool moduleLoaded = false;

CreateWebDocumentViewFunction moduleEntry()
{
#ifdef ARVEL_WEB_ENGINE_MODULE
    // Initialised once: a failed lookup is kept as null too, and later calls don't try again.
    static const CreateWebDocumentViewFunction entry = [] {
        const QString path = QCoreApplication::applicationDirPath() + u'/' +
                             QString::fromUtf8(ARVEL_WEB_ENGINE_MODULE);
        if (!QFileInfo::exists(path))
            return CreateWebDocumentViewFunction(nullptr);
        // Never unloaded: its views and profile live until the program ends.
        auto *library = new QLibrary(path);
        // resolve() loads the library itself, so null means either a failed load or a missing
        // symbol.
        if (auto function = reinterpret_cast<CreateWebDocumentViewFunction>(
                library->resolve(kCreateWebDocumentViewSymbol))) {
            moduleLoaded = true;
            return function;
        }
        delete library;
        return CreateWebDocumentViewFunction(nullptr);
    }();
    return entry;
#else
    return nullptr;
#endif
}

} // namespace

bool webEngineBuilt()
{
#ifdef ARVEL_WEB_ENGINE_MODULE
    return true;
#else
    return false;
#endif
}

bool webEngineLoaded()
{
    return moduleLoaded;
}

std::unique_ptr<WebDocumentView> createWebDocumentView(QWidget *parent,
                                                       const WebDocumentView::Callbacks &callbacks)
{
    const CreateWebDocumentViewFunction entry = moduleEntry();
    return std::unique_ptr<WebDocumentView>(entry ? entry(parent, callbacks) : nullptr);
}

} // namespace arvel
