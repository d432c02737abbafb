// The web-engine module: views of web pages, loaded by the program on its
// first web address.

#include <QContextMenuEvent>
#include <QMenu>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <functional>

#include "model/state/DeveloperOutput.h"
#include "platform/WebDocumentView.h"
#include "platform/webengine/WebProfile.h"

using namespace Qt::StringLiterals;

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

bool isWebAddress(const QUrl &url)
{
    return url.scheme() == u"http"_s || url.scheme() == u"https"_s;
}

// A page of the web in the program's panel or page window: its console is
// the developer's business, it opens no dialog of its own, and it starts no
// other program; the one way out is a click on a web link that asks for a
// new window, which the desktop's browser gets.
class GuardedPage : public QWebEnginePage {
public:
    GuardedPage(QWebEngineProfile *profile, QObject *parent,
                std::function<void(const QUrl &)> openOutside)
        : QWebEnginePage(profile, parent), openOutside_(std::move(openOutside))
    {
        connect(this, &QWebEnginePage::newWindowRequested, this,
                [this](QWebEngineNewWindowRequest &request) {
                    if (request.isUserInitiated() && isWebAddress(request.requestedUrl()) &&
                        openOutside_)
                        openOutside_(request.requestedUrl());
                });
    }

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                  int line, const QString &source) override
    {
        if (developerOutput())
            QWebEnginePage::javaScriptConsoleMessage(level, message, line, source);
    }

    // A page's alerts, questions and prompts would be modal dialogs a script
    // opens without end; none is shown. A question counts as answered yes, so
    // that no page can keep the panel from leaving it.
    void javaScriptAlert(const QUrl &, const QString &) override {}
    bool javaScriptConfirm(const QUrl &, const QString &) override { return true; }
    bool javaScriptPrompt(const QUrl &, const QString &, const QString &, QString *) override
    {
        return false;
    }
    QStringList chooseFiles(FileSelectionMode, const QStringList &, const QStringList &) override
    {
        return {};
    }

    // Any other scheme (mailto:, a custom one, file:) would go to the
    // desktop's handler of it.
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override
    {
        static const QStringList inPlace = {u"http"_s, u"https"_s, u"about"_s, u"data"_s,
                                            u"blob"_s};
        return inPlace.contains(url.scheme());
    }

private:
    std::function<void(const QUrl &)> openOutside_;
};

// What the page's context menu may offer: what works in a panel without
// downloads, a source view or windows of its own.
bool worksHere(QWebEnginePage::WebAction action)
{
    switch (action) {
    case QWebEnginePage::SavePage:
    case QWebEnginePage::ViewSource:
    case QWebEnginePage::DownloadLinkToDisk:
    case QWebEnginePage::DownloadImageToDisk:
    case QWebEnginePage::DownloadMediaToDisk:
    case QWebEnginePage::OpenLinkInNewWindow:
    case QWebEnginePage::OpenLinkInNewTab:
    case QWebEnginePage::OpenLinkInNewBackgroundTab:
    case QWebEnginePage::InspectElement:
        return false;
    default:
        return true;
    }
}

// Drops the menu's dead items and the separators they leave at either end
// or side by side.
void keepWorkingItems(QMenu &menu, QWebEnginePage &page)
{
    for (int action = 0; action < QWebEnginePage::WebActionCount; ++action) {
        const auto webAction = static_cast<QWebEnginePage::WebAction>(action);
        if (!worksHere(webAction))
            menu.removeAction(page.action(webAction));
    }
    bool separatorBefore = true;
    QAction *lastSeparator = nullptr;
    for (QAction *item : menu.actions()) {
        if (item->isSeparator()) {
            if (separatorBefore)
                menu.removeAction(item);
            else
                lastSeparator = item;
            separatorBefore = true;
        } else if (item->isVisible()) {
            separatorBefore = false;
            lastSeparator = nullptr;
        }
    }
    if (lastSeparator)
        menu.removeAction(lastSeparator);
}

class WebEngineDocumentView final : public QWebEngineView, public WebDocumentView {
public:
    WebEngineDocumentView(QWidget *parent, const Callbacks &callbacks) : QWebEngineView(parent)
    {
        auto *page = new GuardedPage(sharedWebProfile(), this, callbacks.openOutside);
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

    QStringList contextMenuItems() override { return lastMenuItems_; }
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

protected:
    void contextMenuEvent(QContextMenuEvent *event) override
    {
        QMenu *menu = createStandardContextMenu();
        keepWorkingItems(*menu, *page());
        lastMenuItems_.clear();
        for (const QAction *item : menu->actions())
            if (item->isVisible())
                lastMenuItems_ << (item->isSeparator() ? u"-"_s : item->text());
        if (menu->actions().isEmpty()) {
            delete menu;
            return;
        }
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPos());
    }

private:
    QStringList lastMenuItems_;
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
