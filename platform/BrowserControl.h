#pragma once

#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <functional>

class QWebEnginePage;
class QWebEngineView;

namespace arvel {

// The event object a document handler works on: the document window's
// current event.
struct DocumentEventObject {
    int keyCode = -1;        // -1 until a handler writes it; 0 swallows the key
    bool returnValue = true; // false cancels the event's default action
};

// Handlers of the document's key-down, context-menu and selection-start
// events; the last two return false to cancel. The page runs in another
// process and cannot wait for this one, so each handler is run once when it
// is hooked, and what it did to the event object then is done to every such
// event by a listener in the page. Handlers must not depend on the event.
struct DocumentEventHandlers {
    std::function<void()> onkeydown;
    std::function<bool()> oncontextmenu;
    std::function<bool()> onselectstart;
};

// The web-browser control, on the web engine. All views share one profile.
class BrowserControl : public QWidget {
    Q_OBJECT

public:
    explicit BrowserControl(QWidget *parent = nullptr);
    ~BrowserControl() override;

    // Starts loading and returns at once. An address that begins with "<" is
    // HTML text shown as the new document; an empty one gives a blank page;
    // a web or file address, an absolute path or a name relative to the
    // program's folder (a query allowed: "info.htm?ABC") is loaded. A local
    // file whose name has no known type is shown as HTML.
    void Navigate(const QString &address);

    // The document the control holds: true once a navigation has finished
    // and no other is under way.
    bool hasDocument() const { return loaded_ && !navigating_; }

    // Writes HTML into the current document and closes it, replacing its
    // content; returns when the page has done so (or after a few seconds).
    void writeDocument(const QString &html);

    // Hooks the three events of the current document. The hooks stay with
    // that document across writeDocument; a document from a later navigation
    // gets none. The control's own context menu is switched off for good.
    void hookDocumentEvents(const DocumentEventHandlers &handlers);

    // The event object of the handler being run; a scratch one otherwise.
    DocumentEventObject &currentEvent();

    QString title() const;
    QUrl url() const;

    // The engine's page, for tests that look into the document.
    QWebEnginePage *page() const { return page_; }

    // Where Navigate takes an address that is not HTML text.
    static QUrl addressUrl(const QString &address);

signals:
    void TitleChange(const QString &title);

private:
    // Runs a script in the program's own script world and waits until the
    // page has run it, at most kScriptWaitMs.
    QVariant runScriptAndWait(const QString &script);
    bool cancelsEvent(const std::function<bool()> &handler);

    QWebEngineView *view_ = nullptr;
    QWebEnginePage *page_ = nullptr;
    bool loaded_ = false;
    bool navigating_ = false; // from Navigate until its load ends
    bool loading_ = false;    // between the engine's load start and end
    QTimer startGuard_;       // ends navigating_ when the engine starts no load
    DocumentEventObject *currentEvent_ = nullptr;
    DocumentEventObject scratchEvent_;
};

} // namespace arvel
