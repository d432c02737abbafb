#pragma once

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

#include "platform/LocalDocumentView.h"
#include "platform/ShellOpen.h"
#include "platform/WebDocumentView.h"

class QStackedLayout;
class QTextDocument;
class QTimer;

namespace arvel {

// The event object a document handler works on: the document window's
// current event.
struct DocumentEventObject {
    int keyCode = -1;        // -1 until a handler writes it; 0 swallows the key
    bool returnValue = true; // false cancels the event's default action
};

// Handlers of the document's key-down, context-menu and selection-start
// events; the last two return false to cancel. Each runs as its event comes,
// with the event's object in currentEvent.
struct DocumentEventHandlers {
    std::function<void()> onkeydown;
    std::function<bool()> oncontextmenu;
    std::function<bool()> onselectstart;
};

// The web-browser control. Local documents (HTML text, the program's own
// files) are shown by a light text renderer; web addresses by the web engine,
// which is created on the first of them and kept for the later ones. A build
// without the engine shows a web address as a link to the desktop's browser.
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
    // content (a web page's too); done when it returns.
    void writeDocument(const QString &html);

    // Hooks the three events of the current document. The hooks stay with
    // that document across writeDocument; a document from a later navigation
    // gets none. Only local documents take hooks: the program hooks the one
    // it writes into.
    void hookDocumentEvents(const DocumentEventHandlers &handlers);

    // The event object of the handler being run; a scratch one otherwise.
    DocumentEventObject &currentEvent();

    QString title() const;
    QUrl url() const;

    // Who gets a web address a build without the engine cannot show.
    void setShellOpen(ShellOpenHandler open) { shellOpen_ = std::move(open); }

    // Where Navigate takes an address that is not HTML text.
    static QUrl addressUrl(const QString &address);

    // What shows the document now, for tests: the text renderer's document
    // while it shows, the web engine's view once a web page shows.
    bool showsWebPage() const { return showingWeb_; }
    LocalDocumentView *localView() const { return local_; }
    QTextDocument *localDocument() const;
    WebDocumentView *webView() const { return web_.get(); }

signals:
    void TitleChange(const QString &title);

private:
    void showLocal(const QString &html, const QUrl &url);
    void finishLocalNavigation(quint64 navigation, const QString &html, const QUrl &url);
    void navigateWeb(const QUrl &url);
    void startWeb(const QUrl &url);
    void loadWeb(const QUrl &url);
    void showWeb(bool web);
    void updateFocusPolicy();
    void reportTitle();
    void reportTitle(const QString &title);
    void linkClicked(const QUrl &link);
    bool cancelsEvent(LocalDocumentView::Event event);

    ShellOpenHandler shellOpen_ = shellOpen;
    QStackedLayout *stack_ = nullptr;
    LocalDocumentView *local_ = nullptr;
    std::unique_ptr<WebDocumentView> web_;
    bool showingWeb_ = false;
    QUrl localUrl_;
    QString reportedTitle_;

    bool loaded_ = false;
    bool navigating_ = false;   // from Navigate until its document is there
    quint64 navigation_ = 0;    // counts navigations: a later one overtakes an earlier
    quint64 webNavigation_ = 0; // the navigation the web view is loading for
    bool webLoading_ = false;
    QTimer *webStartGuard_ = nullptr; // ends a web navigation that starts no load
    quint64 document_ = 0;            // the document shown: each finished navigation makes one
    quint64 hookedDocument_ = 0;
    DocumentEventHandlers handlers_;
    DocumentEventObject *currentEvent_ = nullptr;
    DocumentEventObject scratchEvent_;
};

} // namespace arvel
