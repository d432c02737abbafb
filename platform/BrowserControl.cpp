/*
 * Shows one document at a time in a stack of two renderers, a local text view and a web view made
 * on first need, and hides from callers which one is in front. Each Navigate takes a new number
 * from navigation_; work it queues, and what the web view reports later, ends a navigation only
 * while that number is still the latest, so a later call overtakes an earlier one. Each finished
 * navigation raises document_, the number that ties event hooks to one document. Local results
 * arrive through finishLocalNavigation and web ones through the callbacks given in startWeb, and
 * both bring their view to the front with showWeb.
 */
#include "platform/BrowserControl.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTextDocument>
#include <QTimer>

#include "model/state/StartUpTrace.h"
#include "platform/ShellOpen.h"

using namespace Qt::StringLiterals;

namespace arvel {

namespace {

// A web address that starts no load (a move within the page) ends its
// navigation after this long.
constexpr int kLoadStartWaitMs = 2000;
// Files larger than this are not read into the text renderer.
constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;

bool isWebAddress(const QUrl &url)
{
    return url.scheme() == u"http"_s || url.scheme() == u"https"_s;
}

// The local document for a file: its HTML, its text, or an error page.
QString fileDocument(const QUrl &url)
{
    const QString path = url.toLocalFile();
    QFile file(path);
    // The size is tested before the read, so a huge file never reaches memory; one of exactly 16
    // MiB still passes.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileBytes) {
        return u"<html><head><title>Страница недоступна</title></head><body>"
               "<p><b>Страница недоступна</b></p><p>Файл не найден или не читается: %1</p>"
               "</body></html>"_s.arg(path.toHtmlEscaped());
    }
    const QByteArray bytes = file.readAll();
    // Only the name decides, not the bytes. HTML counts as a descendant of text/plain, hence the
    // second test below: "a.txt" is escaped into a pre block, while "a.htm" goes on to decodeHtml.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    // A name of no known type ("Obmennik.dat") is shown as HTML, as the
    // program's pages expect.
    if (type.inherits(u"text/plain"_s) && !type.inherits(u"text/html"_s))
        return u"<pre>%1</pre>"_s.arg(QString::fromUtf8(bytes).toHtmlEscaped());
    return decodeHtml(bytes);
}

// What a build without the web engine shows for a web address.
QString webAddressMessage(const QUrl &url)
{
    // Escaped once for both uses, as the address lands in a quoted attribute as well as in text.
    const QString address = url.toString().toHtmlEscaped();
    return u"<html><head><title>%1</title></head><body>"
           "<p>Эта страница открывается в обозревателе:<br><a href=\"%1\">%1</a></p>"
           "</body></html>"_s.arg(address);
}

} // namespace

BrowserControl::BrowserControl(QWidget *parent) : QWidget(parent)
{
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    local_ = new LocalDocumentView(this);
    stack_->addWidget(local_);
    setFocusProxy(local_);
    // The local view asks this before each of its events. Handlers run only while the hooked
    // document is the one in front; 0 stands for no hooks, as document_ is 0 until a first
    // navigation ends.
    local_->setEventHook([this](LocalDocumentView::Event event) {
        return !showingWeb_ && hookedDocument_ != 0 && document_ == hookedDocument_ &&
               cancelsEvent(event);
    });
    connect(local_, &QTextBrowser::anchorClicked, this, &BrowserControl::linkClicked);

    webStartGuard_ = new QTimer(this);
    webStartGuard_->setSingleShot(true);
    webStartGuard_->setInterval(kLoadStartWaitMs);
    // If a load has begun, its end finishes the navigation instead; if a newer Navigate has come,
    // the numbers differ and this does nothing.
    connect(webStartGuard_, &QTimer::timeout, this, [this] {
        if (webNavigation_ == navigation_ && !webLoading_)
            navigating_ = false;
    });
}

BrowserControl::~BrowserControl() = default;

QUrl BrowserControl::addressUrl(const QString &address)
{
    if (address.isEmpty())
        return QUrl(u"about:blank"_s);
    // Tested before the text is parsed as a URL, so a "#" or "?" in an absolute path stays part of
    // the file's name.
    if (QDir::isAbsolutePath(address))
        return QUrl::fromLocalFile(address);
    const QUrl url(address);
    if (!url.scheme().isEmpty())
        return url;
    // The closing slash matters: resolved against "/opt/app", "info.htm" would become
    // "/opt/info.htm"; against "/opt/app/" it stays in the folder. A query survives in the URL,
    // but toLocalFile leaves it out when the file is opened.
    const QUrl folder = QUrl::fromLocalFile(QCoreApplication::applicationDirPath() + u'/');
    return folder.resolved(url);
}

void BrowserControl::Navigate(const QString &address)
{
    traceStartUp(u"navigate "_s + address);
    // The queued calls below carry this number and do nothing if it is no longer the latest when
    // they run.
    const quint64 navigation = ++navigation_;
    navigating_ = true;
    QString html;
    QUrl url;
    if (address.trimmed().startsWith(u'<')) {
        html = address;
        url = QUrl(u"about:blank"_s);
    } else {
        url = addressUrl(address);
        if (isWebAddress(url)) {
            navigateWeb(url);
            return;
        }
        // Only an address with a fragment can be a move within the document; the same file named
        // without one is read again.
        const bool sameDocument =
            !showingWeb_ && loaded_ && url.hasFragment() &&
            url.adjusted(QUrl::RemoveFragment) == localUrl_.adjusted(QUrl::RemoveFragment);
        if (sameDocument || (url.scheme() != u"file"_s && url.scheme() != u"about"_s)) {
            // A move within the document, a script address or one for another
            // program: the document stays.
            QMetaObject::invokeMethod(
                this,
                [this, navigation, url, sameDocument] {
                    if (navigation != navigation_)
                        return;
                    navigating_ = false;
                    if (sameDocument) {
                        localUrl_ = url;
                        local_->scrollToAnchor(url.fragment());
                    }
                },
                Qt::QueuedConnection);
            return;
        }
    }
    // Returns at once; the document is there on the next turn of the loop.
    QMetaObject::invokeMethod(
        this,
        [this, navigation, html, url] {
            // The file is read here, on the later turn, not inside Navigate. For an about: address
            // html is empty, which gives the blank page.
            finishLocalNavigation(navigation, url.isLocalFile() ? fileDocument(url) : html, url);
        },
        Qt::QueuedConnection);
}

// Raising document_ first drops the hooks of the document before. navigating_ is cleared only
// after showLocal, so a slot run by its TitleChange still finds hasDocument() false.
void BrowserControl::finishLocalNavigation(quint64 navigation, const QString &html, const QUrl &url)
{
    if (navigation != navigation_)
        return;
    ++document_;
    updateFocusPolicy();
    showLocal(html, url);
    navigating_ = false;
    loaded_ = true;
    if (url.hasFragment())
        local_->scrollToAnchor(url.fragment());
}

// The order matters at the end: title() reads from the view in front, so the local view must be
// there before the title is reported. The address is set first for the same reason: a slot may ask
// url().
void BrowserControl::showLocal(const QString &html, const QUrl &url)
{
    localUrl_ = url;
    local_->showHtml(html);
    local_->verticalScrollBar()->setValue(0);
    showWeb(false);
    reportTitle();
}

void BrowserControl::navigateWeb(const QUrl &url)
{
    if (!web_) {
        // Starting the engine holds the window's thread for a while: on the
        // next turn of the loop, after what the caller does next (a play
        // must not wait for its page).
        const quint64 navigation = navigation_;
        QMetaObject::invokeMethod(
            this,
            [this, navigation, url] {
                // A Navigate made in the meantime spares the cost of starting the engine for a
                // page no longer wanted.
                if (navigation == navigation_)
                    startWeb(url);
            },
            Qt::QueuedConnection);
        return;
    }
    loadWeb(url);
}

void BrowserControl::startWeb(const QUrl &url)
{
    if (!web_) {
        web_ = createWebDocumentView(
            this, {
                      [this](const QString &title) {
                          // A page that was overtaken may still send titles; they must not replace
                          // the title of the newer document.
                          if (webNavigation_ == navigation_ && (showingWeb_ || webLoading_))
                              reportTitle(title);
                      },
                      [this] {
                          // webLoading_ follows the view whatever it loads for. A link followed
                          // inside the page keeps webNavigation_, so it too makes the control busy
                          // again, without a call of Navigate.
                          webLoading_ = true;
                          if (webNavigation_ == navigation_)
                              navigating_ = true;
                      },
                      [this] {
                          webLoading_ = false;
                          // A load overtaken by a later Navigate, say to a local file, must not
                          // bring its page to the front.
                          if (webNavigation_ != navigation_)
                              return;
                          ++document_;
                          showWeb(true);
                          navigating_ = false;
                          loaded_ = true;
                      },
                      [this] {
                          // A move within the page starts no load.
                          if (!webLoading_ && webNavigation_ == navigation_)
                              navigating_ = false;
                      },
                      [this](const QUrl &address) { shellOpen_(address.toString()); },
                  });
        // Without an engine web_ stays null, so each web address comes through here and gets the
        // link page. That page keeps the web address as its own url().
        if (!web_) {
            const quint64 navigation = navigation_;
            QMetaObject::invokeMethod(
                this,
                [this, navigation, url] {
                    finishLocalNavigation(navigation, webAddressMessage(url), url);
                },
                Qt::QueuedConnection);
            return;
        }
        stack_->addWidget(web_->widget());
    }
    loadWeb(url);
}

void BrowserControl::loadWeb(const QUrl &url)
{
    // Set before the load starts, so that callbacks coming even during load() are counted for this
    // navigation.
    webNavigation_ = navigation_;
    webStartGuard_->start();
    web_->load(url);
}

// The result rests on showingWeb_, document_ and hookedDocument_, so this must run again after a
// change to one of them.
void BrowserControl::updateFocusPolicy()
{
    // Keys do nothing in the hooked document: a click there leaves the focus
    // where it was (on the station list).
    const bool hooked = !showingWeb_ && hookedDocument_ != 0 && document_ == hookedDocument_;
    local_->setFocusPolicy(hooked ? Qt::NoFocus : Qt::ClickFocus);
}

void BrowserControl::showWeb(bool web)
{
    // Asking for the web view while there is none shows the local one.
    showingWeb_ = web && web_;
    updateFocusPolicy();
    QWidget *shown = showingWeb_ ? web_->widget() : static_cast<QWidget *>(local_);
    // Read before the views are switched, since hiding the focused view takes its focus away.
    // Focus is passed on only if the control had it; a page that finishes loading never takes it
    // from another widget.
    const bool hadFocus = focusProxy() && focusProxy()->hasFocus();
    setFocusProxy(shown);
    stack_->setCurrentWidget(shown);
    if (hadFocus)
        shown->setFocus();
}

void BrowserControl::reportTitle()
{
    const QString current = title();
    if (current != reportedTitle_)
        reportTitle(current);
}

void BrowserControl::reportTitle(const QString &title)
{
    // Web titles count too: a local page after a web page names itself
    // even when it is the local page shown before.
    reportedTitle_ = title;
    emit TitleChange(title);
}

void BrowserControl::linkClicked(const QUrl &link)
{
    // A relative link counts from the page's own address: "help.htm" in "/opt/app/info.htm" leads
    // to "/opt/app/help.htm".
    const QUrl target = localUrl_.resolved(link);
    if (!webEngineBuilt() && isWebAddress(target)) {
        shellOpen_(target.toString());
        return;
    }
    Navigate(target.toString());
}

// Raises neither navigation_ nor document_: the hooks stay, and a local navigation still queued
// will replace this text when its turn comes.
void BrowserControl::writeDocument(const QString &html)
{
    traceStartUp(u"write "_s + html);
    // url() is read before showLocal switches views, so text written over a web page takes on that
    // page's address.
    showLocal(html, url());
}

void BrowserControl::hookDocumentEvents(const DocumentEventHandlers &handlers)
{
    traceStartUp(u"hook"_s);
    handlers_ = handlers;
    // Called while a navigation is under way, this hooks the document still shown, and the hooks
    // lapse when the new one arrives.
    hookedDocument_ = showingWeb_ ? 0 : document_;
    updateFocusPolicy();
}

bool BrowserControl::cancelsEvent(LocalDocumentView::Event kind)
{
    DocumentEventObject event;
    // A handler may run an event loop of its own and so meet a second event; the outer object is
    // put back afterwards. It must be put back on every way out, as currentEvent_ points at a
    // local variable.
    DocumentEventObject *outer = currentEvent_;
    currentEvent_ = &event;
    bool result = true;
    switch (kind) {
    case LocalDocumentView::Event::KeyDown:
        if (handlers_.onkeydown)
            handlers_.onkeydown();
        break;
    case LocalDocumentView::Event::ContextMenu:
        if (handlers_.oncontextmenu)
            result = handlers_.oncontextmenu();
        break;
    case LocalDocumentView::Event::SelectStart:
        if (handlers_.onselectstart)
            result = handlers_.onselectstart();
        break;
    case LocalDocumentView::Event::Hooked:
        currentEvent_ = outer;
        return true;
    }
    currentEvent_ = outer;
    // A key handler that sets keyCode to 0 cancels the key; one that leaves it at -1 lets it
    // through. With no handler set, all three tests fail and the default action goes on.
    return !result || !event.returnValue || event.keyCode == 0;
}

// Writes made outside a handler land in scratchEvent_, where they cancel nothing but stay until
// overwritten.
DocumentEventObject &BrowserControl::currentEvent()
{
    return currentEvent_ ? *currentEvent_ : scratchEvent_;
}

QString BrowserControl::title() const
{
    if (showingWeb_)
        return web_->title();
    return local_->document()->metaInformation(QTextDocument::DocumentTitle);
}

QUrl BrowserControl::url() const
{
    return showingWeb_ ? web_->url() : localUrl_;
}

QTextDocument *BrowserControl::localDocument() const
{
    return local_->document();
}

} // namespace arvel
