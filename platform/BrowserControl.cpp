#include "platform/BrowserControl.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QMimeDatabase>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <memory>

#include "platform/WebProfile.h"

using namespace Qt::StringLiterals;

namespace arvel {

namespace {

constexpr int kScriptWaitMs = 5000;
// A javascript: address runs in the current document and starts no load.
constexpr int kLoadStartWaitMs = 2000;
// The engine refuses content above 2 MB given to it directly.
constexpr qint64 kMaxContentBytes = 2 * 1024 * 1024 - 1024;

// Set on the document's window, which lives as long as the document and
// survives document.write (its listeners do not).
constexpr QStringView kHookFunction = u"__arvelDocumentHooks";

bool hasUnknownType(const QString &path)
{
    return QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension).isDefault();
}

} // namespace

BrowserControl::BrowserControl(QWidget *parent) : QWidget(parent)
{
    view_ = new QWebEngineView(this);
    page_ = new QWebEnginePage(sharedWebProfile(), view_);
    view_->setPage(page_);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);

    connect(page_, &QWebEnginePage::titleChanged, this, &BrowserControl::TitleChange);
    startGuard_.setSingleShot(true);
    startGuard_.setInterval(kLoadStartWaitMs);
    connect(&startGuard_, &QTimer::timeout, this, [this] { navigating_ = loading_; });
    connect(page_, &QWebEnginePage::loadStarted, this, [this] {
        loading_ = true;
        navigating_ = true;
    });
    connect(page_, &QWebEnginePage::loadFinished, this, [this] {
        loading_ = false;
        navigating_ = false;
        loaded_ = true;
    });
    // A move within the document (an address with only a new #fragment)
    // keeps the document and reports no load.
    connect(page_, &QWebEnginePage::urlChanged, this, [this] {
        if (!loading_)
            navigating_ = false;
    });
}

BrowserControl::~BrowserControl() = default;

QUrl BrowserControl::addressUrl(const QString &address)
{
    if (address.isEmpty())
        return QUrl(u"about:blank"_s);
    if (QDir::isAbsolutePath(address))
        return QUrl::fromLocalFile(address);
    const QUrl url(address);
    if (!url.scheme().isEmpty())
        return url;
    const QUrl folder = QUrl::fromLocalFile(QCoreApplication::applicationDirPath() + u'/');
    return folder.resolved(url);
}

void BrowserControl::Navigate(const QString &address)
{
    navigating_ = true;
    startGuard_.start();
    if (address.trimmed().startsWith(u'<')) {
        page_->setHtml(address);
        return;
    }
    const QUrl url = addressUrl(address);
    if (url.isLocalFile() && hasUnknownType(url.toLocalFile())) {
        // The engine would offer such a file as a download, not show it.
        QFile file(url.toLocalFile());
        if (file.open(QIODevice::ReadOnly) && file.size() <= kMaxContentBytes) {
            page_->setContent(file.readAll(), u"text/html"_s, url);
            return;
        }
    }
    page_->load(url);
}

void BrowserControl::writeDocument(const QString &html)
{
    // document.open wipes the document's listeners: put the hooks back.
    const QString script = uR"js((function (html) {
        const hooks = window.%1;
        document.write(html);
        document.close();
        const style = document.createElement('style');
        style.textContent = %2;
        (document.head || document.documentElement).prepend(style);
        if (hooks)
            hooks();
    })(%3);)js"_s.arg(kHookFunction, javaScriptString(windowsPageStyleSheet()),
                      javaScriptString(html));
    runScriptAndWait(script);
}

void BrowserControl::hookDocumentEvents(const DocumentEventHandlers &handlers)
{
    QStringList cancelled;
    if (handlers.onkeydown && cancelsEvent([&] {
            handlers.onkeydown();
            return true;
        }))
        cancelled << u"'keydown'"_s;
    if (handlers.oncontextmenu && cancelsEvent(handlers.oncontextmenu))
        cancelled << u"'contextmenu'"_s;
    if (handlers.onselectstart && cancelsEvent(handlers.onselectstart))
        cancelled << u"'selectstart'"_s;

    view_->setContextMenuPolicy(Qt::NoContextMenu);
    // Capturing on the document: the page's own handlers cannot get there first.
    const QString script = uR"js((function () {
        const cancel = function (event) { event.preventDefault(); };
        window.%1 = function () {
            for (const type of [%2])
                document.addEventListener(type, cancel, true);
        };
        window.%1();
    })();)js"_s.arg(kHookFunction, cancelled.join(u", "_s));
    runScriptAndWait(script);
}

bool BrowserControl::cancelsEvent(const std::function<bool()> &handler)
{
    DocumentEventObject event;
    currentEvent_ = &event;
    const bool result = handler();
    currentEvent_ = nullptr;
    return !result || !event.returnValue || event.keyCode == 0;
}

DocumentEventObject &BrowserControl::currentEvent()
{
    return currentEvent_ ? *currentEvent_ : scratchEvent_;
}

QString BrowserControl::title() const
{
    return page_->title();
}

QUrl BrowserControl::url() const
{
    return page_->url();
}

QVariant BrowserControl::runScriptAndWait(const QString &script)
{
    // Shared with the callback, which may come after this call gave up.
    struct Pending {
        bool done = false;
        QVariant result;
        QEventLoop *loop = nullptr;
    };
    auto pending = std::make_shared<Pending>();
    page_->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                         [pending](const QVariant &result) {
                             pending->done = true;
                             pending->result = result;
                             if (pending->loop)
                                 pending->loop->quit();
                         });
    if (!pending->done) {
        QEventLoop loop;
        pending->loop = &loop;
        QTimer::singleShot(kScriptWaitMs, &loop, &QEventLoop::quit);
        loop.exec();
        pending->loop = nullptr;
    }
    return pending->result;
}

} // namespace arvel
