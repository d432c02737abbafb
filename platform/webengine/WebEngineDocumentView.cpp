// The web-engine module: views of web pages, loaded by the program on its
// first web address.

#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include "model/state/DeveloperOutput.h"
#include "platform/WebDocumentView.h"
#include "platform/webengine/WebProfile.h"

namespace arvel {

namespace {

QtMessageHandler outerHandler = nullptr;
bool startingEngine = false;

// The engine says a few words of its own on the default category as it
// starts (no sandbox, no GL, no Qt Quick context): not for the terminal.
void engineStartMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    const bool engines =
        startingEngine && (!context.category || qstrcmp(context.category, "default") == 0);
    if (engines && !developerOutput())
        return;
    if (outerHandler)
        outerHandler(type, context, text);
}

// The pages' console is the developer's business, not the terminal's.
class QuietPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                  int line, const QString &source) override
    {
        if (developerOutput())
            QWebEnginePage::javaScriptConsoleMessage(level, message, line, source);
    }
};

class WebEngineDocumentView final : public QWebEngineView, public WebDocumentView {
public:
    WebEngineDocumentView(QWidget *parent, const Callbacks &callbacks) : QWebEngineView(parent)
    {
        auto *page = new QuietPage(sharedWebProfile(), this);
        setPage(page);
        connect(page, &QWebEnginePage::titleChanged, this, [callbacks](const QString &title) {
            if (callbacks.titleChanged)
                callbacks.titleChanged(title);
        });
        connect(page, &QWebEnginePage::loadStarted, this, [callbacks] {
            if (callbacks.loadStarted)
                callbacks.loadStarted();
        });
        connect(page, &QWebEnginePage::loadFinished, this, [callbacks] {
            if (callbacks.loadFinished)
                callbacks.loadFinished();
        });
        connect(page, &QWebEnginePage::urlChanged, this, [callbacks] {
            if (callbacks.urlChanged)
                callbacks.urlChanged();
        });
    }

    QWidget *widget() override { return this; }
    void load(const QUrl &address) override { page()->load(address); }
    QString title() const override { return page()->title(); }
    QUrl url() const override { return page()->url(); }

    void runScript(const QString &script, std::function<void(const QVariant &)> done) override
    {
        page()->runJavaScript(script, QWebEngineScript::MainWorld,
                              [done = std::move(done)](const QVariant &result) {
                                  if (done)
                                      done(result);
                              });
    }
};

} // namespace

} // namespace arvel

extern "C" Q_DECL_EXPORT arvel::WebDocumentView *
arvelCreateWebDocumentView(QWidget *parent, const arvel::WebDocumentView::Callbacks &callbacks)
{
    using namespace arvel;
    static bool started = false;
    if (started)
        return new WebEngineDocumentView(parent, callbacks);
    started = true;
    startingEngine = true;
    outerHandler = qInstallMessageHandler(engineStartMessage);
    auto *view = new WebEngineDocumentView(parent, callbacks);
    // Its last words come with the first page's load.
    QObject::connect(
        view->page(), &QWebEnginePage::loadFinished, view, [] { startingEngine = false; },
        Qt::SingleShotConnection);
    return view;
}
