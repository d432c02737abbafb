// The information panel: attaching to the main window's control, writing
// pages into it, and the hooks that keep it from acting like a browser.

#include <QMouseEvent>
#include <QTest>
#include <QWebEngineView>

#include <memory>

#include "platform/BrowserControl.h"
#include "web/WebTestSupport.h"
#include "web/clsBrowser.h"

using namespace Qt::StringLiterals;
using namespace arvel;
using arvel::test::evalInPage;
using arvel::test::navigateAndWait;

namespace {

// Records, from the page's side, each event of the three kinds and whether it
// arrived cancelled; the panel's hooks capture on the document, before it.
const QString kWatchEvents = uR"(
    window.seen = {keydown: [], contextmenu: [], selectstart: []};
    for (const type in window.seen)
        window.addEventListener(type, e => window.seen[type].push(e.defaultPrevented));
    true)"_s;

// Builds a script that fires one synthetic event at the page and returns whether a handler
// cancelled it. The type replaces %1 and also picks the event's class; selectstart takes the plain
// Event branch.
QString dispatchScript(const QString &type)
{
    // The event has to be cancelable, or defaultPrevented would stay false whatever the hooks do.
    // Pages without a font element, such as an emptied one, get it on the body instead.
    return uR"((function () {
        const type = '%1';
        const e = type === 'keydown'
            ? new KeyboardEvent(type, {key: 'Enter', keyCode: 13, bubbles: true, cancelable: true})
            : type === 'contextmenu'
            ? new MouseEvent(type, {button: 2, bubbles: true, cancelable: true})
            : new Event(type, {bubbles: true, cancelable: true});
        (document.querySelector('font') || document.body).dispatchEvent(e);
        return e.defaultPrevented;
    })())"_s.arg(type);
}

const QStringList kHookedEvents = {u"keydown"_s, u"contextmenu"_s, u"selectstart"_s};

} // namespace

// The control is new for each test, but InfoPanel() is one object shared by them all, so a test
// that writes through it must first attach its own control with startUp().
class TestClsBrowser : public QObject {
    Q_OBJECT

private slots:
    void init();
    // Also fine after a test that has already reset the panel itself.
    void cleanup() { panel.reset(); }

    void introductionPageIsTheLiteral();
    void startUpLeavesTheIntroductionPageHooked();
    void introductionPageFitsThePanel();
    void writeReplacesTheContent_data();
    void writeReplacesTheContent();
    void hooksSurviveEveryWrite();
    void writeAfterNavigationReplacesTheRemotePage();
    void rightClickAndDragAreCancelled();
    void withoutAControlNothingFails();
    void infoPanelIsOneInstance();

private:
    // What Main does with the main window's control.
    void startUp();
    QWidget *renderWidget() const;

    std::unique_ptr<BrowserControl> panel;
};

void TestClsBrowser::init()
{
    panel = std::make_unique<BrowserControl>();
    // The same 625 x 166 that introductionPageFitsThePanel() measures against.
    panel->setGeometry(4, 0, 625, 166);
    panel->show();
}

void TestClsBrowser::startUp()
{
    panel->Navigate(u"<html><body></body></html>"_s);
    // These passes only handle what is pending; they do not wait for the load to finish, so Attach
    // may meet a page that is still loading.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    // Points the shared panel at this test's control; the one from the test before is already
    // destroyed.
    InfoPanel().Attach(panel.get());
    QCoreApplication::processEvents();
    InfoPanel().WriteBrowser(IntroductionPage());
}

QWidget *TestClsBrowser::renderWidget() const
{
    // Qt WebEngine takes mouse input in the view's focus proxy, so events sent to the
    // QWebEngineView itself would not reach the page.
    return panel->findChild<QWebEngineView *>()->focusProxy();
}

void TestClsBrowser::introductionPageIsTheLiteral()
{
    const QString page = IntroductionPage();
    // The length is in UTF-16 units, one for each Cyrillic letter. Together with the three text
    // checks it catches a change in the parts not spelled out here.
    QCOMPARE(page.size(), 331);
    QVERIFY(page.startsWith(u"<html><head><meta http-equiv='Content-Type' content='text/html; "
                            "charset=windows-1251'></head>"_s));
    QVERIFY(page.contains(u"<font face='Arial Black' size='6'>Радиоприёмник<br>ARVEL</font>"_s));
    QVERIFY(page.endsWith(u"<font face='Arial' size='4'>Музыка на любой вкус!</font></td>"
                          "</table></center></body></html>"_s));
}

void TestClsBrowser::startUpLeavesTheIntroductionPageHooked()
{
    startUp();
    // In the panel as soon as the write returns: Main shows the window next.
    QCOMPARE(evalInPage(*panel, u"document.body.innerText"_s).toString(),
             u"\nРадиоприёмник\nARVEL\nМузыка на любой вкус!"_s);
    for (const QString &type : kHookedEvents)
        QVERIFY2(evalInPage(*panel, dispatchScript(type)).toBool(), qPrintable(type));
}

void TestClsBrowser::introductionPageFitsThePanel()
{
    startUp();
    // scrollWidth and scrollHeight of the root element are never below the viewport's size, so a
    // page that fits gives exactly the panel's size and only an overflowing one gives more.
    const QVariantMap box = evalInPage(*panel, uR"(({
        width: document.documentElement.scrollWidth,
        height: document.documentElement.scrollHeight,
        top: document.querySelector('font').getBoundingClientRect().top,
        weight: getComputedStyle(document.querySelector('font')).fontWeight}))"_s)
                                .toMap();
    QVERIFY2(box.value(u"width"_s).toInt() <= 625, qPrintable(box.value(u"width"_s).toString()));
    QVERIFY2(box.value(u"height"_s).toInt() <= 166, qPrintable(box.value(u"height"_s).toString()));
    // No body margin: the table's own cell and the <br> alone push the text down.
    QVERIFY(box.value(u"top"_s).toDouble() < 30);
    // A face attribute sets just the family, so the 900 has to come from somewhere other than that
    // attribute.
    QCOMPARE(box.value(u"weight"_s).toString(), u"900"_s);
}

void TestClsBrowser::writeReplacesTheContent_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("body");
    // A null QString compares equal to an empty one, so the first two rows both expect an empty
    // body.
    QTest::newRow("empty string") << QString() << QString();
    QTest::newRow("empty page") << u"<html><body></body></html>"_s << QString();
    QTest::newRow("text") << u"<p>Станция подключается</p>"_s << u"<p>Станция подключается</p>"_s;
}

void TestClsBrowser::writeReplacesTheContent()
{
    QFETCH(QString, html);
    QFETCH(QString, body);
    // The introduction page goes in first, so anything a write failed to remove would show up in
    // innerHTML.
    startUp();
    InfoPanel().WriteBrowser(html);
    QCOMPARE(evalInPage(*panel, u"document.body.innerHTML"_s).toString(), body);
}

void TestClsBrowser::hooksSurviveEveryWrite()
{
    startUp();
    // A fragment, nothing at all and a whole document: the hooks are tried after each, since any
    // of these writes could drop them.
    for (const QString &html : {u"<p>один</p>"_s, QString(), IntroductionPage()}) {
        InfoPanel().WriteBrowser(html);
        for (const QString &type : kHookedEvents)
            QVERIFY2(evalInPage(*panel, dispatchScript(type)).toBool(), qPrintable(type));
    }
}

void TestClsBrowser::writeAfterNavigationReplacesTheRemotePage()
{
    startUp();
    // Playback navigates the control directly; that document gets no hooks.
    QVERIFY(navigateAndWait(*panel, u"<html><head><title>Информация</title></head>"
                                    "<body>страница сайта</body></html>"_s));
    // This also shows that dispatchScript() can answer false, so the true results in the other
    // tests mean something.
    QCOMPARE(evalInPage(*panel, dispatchScript(u"keydown"_s)).toBool(), false);

    InfoPanel().WriteBrowser(IntroductionPage());
    QCOMPARE(evalInPage(*panel, u"document.body.innerText"_s).toString(),
             u"\nРадиоприёмник\nARVEL\nМузыка на любой вкус!"_s);
    // The introduction page has no title element in its head, so the navigated page's title must
    // be gone as well.
    QCOMPARE(evalInPage(*panel, u"document.title"_s).toString(), QString());
}

void TestClsBrowser::rightClickAndDragAreCancelled()
{
    startUp();
    // The listeners must be added after startUp(), whose write replaces the content. The script
    // ends in true, so this also confirms that it ran.
    QVERIFY(evalInPage(*panel, kWatchEvents).toBool());
    QWidget *view = renderWidget();
    QVERIFY(view);
    // With the view filling the panel, the centre is (312, 82) and this point (312, 42).
    const QPoint onText = view->rect().center() - QPoint(0, 40);

    QTest::mouseClick(view, Qt::RightButton, {}, onText);
    // Input reaches the page's process asynchronously, so the result is polled for up to five
    // seconds.
    QVERIFY(test::waitUntil(
        [&] { return evalInPage(*panel, u"window.seen.contextmenu.length"_s).toInt() > 0; }, 5000));
    // every() is true for an empty array; the wait above for at least one event is what gives this
    // check its force.
    QCOMPARE(evalInPage(*panel, u"window.seen.contextmenu.every(c => c)"_s).toBool(), true);

    // Press on the text and drag across it.
    QTest::mousePress(view, Qt::LeftButton, {}, onText - QPoint(120, 0));
    for (int x = -110; x <= 120; x += 10) {
        // A move event has no button of its own; the left button passed as held is what makes it a
        // drag. The 24 steps of 10 pixels, each followed by a short wait, let the page see a
        // gradual movement.
        QMouseEvent move(QEvent::MouseMove, onText + QPoint(x, 0),
                         view->mapToGlobal(onText + QPoint(x, 0)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(view, &move);
        QTest::qWait(10);
    }
    QTest::mouseRelease(view, Qt::LeftButton, {}, onText + QPoint(120, 0));
    QVERIFY(test::waitUntil(
        [&] { return evalInPage(*panel, u"window.seen.selectstart.length"_s).toInt() > 0; }, 5000));
    QCOMPARE(evalInPage(*panel, u"window.seen.selectstart.every(c => c)"_s).toBool(), true);
    // With selectstart cancelled, the drag must leave nothing selected.
    QCOMPARE(evalInPage(*panel, u"String(window.getSelection())"_s).toString(), QString());
}

void TestClsBrowser::withoutAControlNothingFails()
{
    // A local object, so the shared panel's attachment is left alone. Writes are tried both before
    // any Attach and after attaching null.
    clsBrowser detached;
    detached.WriteBrowser(u"<p>x</p>"_s);
    detached.Attach(nullptr);
    detached.WriteBrowser(u"<p>x</p>"_s);
    QCOMPARE(detached.mDoc_oncontextmenu(), false);
    QCOMPARE(detached.mDoc_onselectstart(), false);

    // A control that goes away after Attach is no longer written to.
    detached.Attach(panel.get());
    // Destroys the control while detached still refers to it; the write that follows must notice
    // that.
    panel.reset();
    detached.WriteBrowser(u"<p>x</p>"_s);
}

void TestClsBrowser::infoPanelIsOneInstance()
{
    // Compares addresses, not contents. startUp() depends on this, as it attaches through one call
    // and writes through another.
    QCOMPARE(&InfoPanel(), &InfoPanel());
}

ARVEL_WEB_TEST_MAIN(TestClsBrowser)
#include "test_clsbrowser.moc"
