#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>

class QWidget;

namespace arvel {

// A view of web pages on the web engine. The engine lives in a module of its
// own, loaded on the first web address: a program that shows only its local
// pages never maps the engine's libraries nor starts its processes.
class WebDocumentView {
public:
    struct Callbacks {
        std::function<void(const QString &title)> titleChanged;
        std::function<void()> loadStarted;
        std::function<void()> loadFinished;
        std::function<void()> urlChanged;
        // A web address the page asks to open outside, on a click.
        std::function<void(const QUrl &)> openOutside;
    };

    virtual ~WebDocumentView() = default;

    virtual QWidget *widget() = 0;
    virtual void load(const QUrl &url) = 0;
    virtual QString title() const = 0;
    virtual QUrl url() const = 0;
    // The items of the context menu last opened, "-" for a separator (tests).
    virtual QStringList contextMenuItems() = 0;
    // Runs a script in the page's own world; done gets its result (tests).
    virtual void runScript(const QString &script, std::function<void(const QVariant &)> done) = 0;
};

// A view in parent, or null when the build has no web engine or its module
// cannot be loaded. The first call loads the module.
std::unique_ptr<WebDocumentView> createWebDocumentView(QWidget *parent,
                                                       const WebDocumentView::Callbacks &callbacks);

// Whether this build carries the web engine at all.
bool webEngineBuilt();

// Whether the module has been loaded in this process.
bool webEngineLoaded();

// The module's one entry point, looked up by name.
using CreateWebDocumentViewFunction = WebDocumentView *(*)(QWidget *parent,
                                                           const WebDocumentView::Callbacks &);
inline constexpr char kCreateWebDocumentViewSymbol[] = "arvelCreateWebDocumentView";

} // namespace arvel

// The entry point itself, defined in the module alone.
extern "C" arvel::WebDocumentView *
arvelCreateWebDocumentView(QWidget *parent, const arvel::WebDocumentView::Callbacks &callbacks);
