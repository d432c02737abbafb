#include "ui/web/clsBrowser.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include "model/state/Errors.h"
#include "platform/BrowserControl.h"

using namespace Qt::StringLiterals;

namespace arvel {

namespace {

constexpr int kObjectNotSet = 91;

const QString kEmptyPage = u"<html><body></body></html>"_s;

// Yields until the control holds a document or the time is up. Each yield
// sleeps until the next event: the engine loads through a long chain of
// small events, and polling with pauses between them slows a load to seconds.
bool waitForDocument(const BrowserControl &control, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    QTimer wake; // bounds each wait for an event
    wake.start(50);
    while (!control.hasDocument()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace

BrowserControl &clsBrowser::browser() const
{
    if (!mBrowser)
        throw RunTimeError(kObjectNotSet);
    return *mBrowser;
}

void clsBrowser::Attach(BrowserControl *obj)
{
    ignoreFailure([&] { mBrowser = obj; });
    ignoreFailure([&] { browser().Navigate(kEmptyPage); });
    // With no document in time the hooks are not set and the write below
    // finds no document: the panel shows whatever the control shows.
    ignoreFailure([&] {
        if (!waitForDocument(browser(), kDocumentWaitMs))
            throw RunTimeError(kObjectNotSet);
    });
    ignoreFailure([&] {
        BrowserControl &control = browser();
        if (!control.hasDocument())
            throw RunTimeError(kObjectNotSet);
        control.hookDocumentEvents({
            [this] { mDoc_onkeydown(); },
            [this] { return mDoc_oncontextmenu(); },
            [this] { return mDoc_onselectstart(); },
        });
    });
    ignoreFailure([&] { WriteBrowser(kEmptyPage); });
}

void clsBrowser::WriteBrowser(const QString &HTML)
{
    ignoreFailure([] { QCoreApplication::processEvents(); });
    ignoreFailure([&] {
        BrowserControl &control = browser();
        if (!control.hasDocument())
            throw RunTimeError(kObjectNotSet);
        control.writeDocument(HTML);
    });
    ignoreFailure([] { QCoreApplication::processEvents(); });
}

void clsBrowser::mDoc_onkeydown()
{
    ignoreFailure([&] { browser().currentEvent().keyCode = 0; });
}

bool clsBrowser::mDoc_oncontextmenu()
{
    ignoreFailure([&] { browser().currentEvent().returnValue = false; });
    return false;
}

bool clsBrowser::mDoc_onselectstart()
{
    ignoreFailure([&] { browser().currentEvent().returnValue = false; });
    return false;
}

void prepareInformationPanel(clsBrowser &infoPanel, BrowserControl *WebBrowser1)
{
    ignoreFailure([&] {
        if (!WebBrowser1)
            throw RunTimeError(kObjectNotSet);
        WebBrowser1->Navigate(kEmptyPage);
    });
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    ignoreFailure([&] { infoPanel.Attach(WebBrowser1); });
    QCoreApplication::processEvents();
    ignoreFailure([&] { infoPanel.WriteBrowser(IntroductionPage()); });
}

QString IntroductionPage()
{
    return u"<html><head><meta http-equiv='Content-Type' content='text/html; charset=windows-1251'>"
           "</head><body topmargin=0 leftmargin=0 scroll=no><center><table><td align='center'>"
           "<br><font face='Arial Black' size='6'>Радиоприёмник<br>ARVEL</font><br>"
           "<font face='Arial' size='4'>Музыка на любой вкус!</font></td></table></center>"
           "</body></html>"_s;
}

} // namespace arvel
