// The browser control on the web engine: addresses, document writes, the
// document hooks and the title.

#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>

#include "platform/BrowserControl.h"
#include "web/WebTestSupport.h"

using namespace Qt::StringLiterals;
using namespace arvel;
using arvel::test::evalInPage;
using arvel::test::navigateAndWait;
using arvel::test::waitForDocument;

namespace {

const QString kBlank = u"<html><body></body></html>"_s;

// Counts, from the page's side, how often each event reached the window
// already cancelled; installed after the control's hooks, so it sees their work.
const QString kWatchEvents = uR"(
    window.seen = {};
    for (const type of ['keydown', 'contextmenu', 'selectstart'])
        window.addEventListener(type, e => {
            const s = window.seen[type] || (window.seen[type] = {all: 0, cancelled: 0});
            s.all++;
            if (e.defaultPrevented) s.cancelled++;
        });
    true;)"_s;

// Dispatches a cancelable event of the type at the body; true when cancelled.
QString dispatchScript(const QString &type)
{
    return uR"((function () {
        const type = '%1';
        const e = type === 'keydown'
            ? new KeyboardEvent(type, {key: 'a', keyCode: 65, bubbles: true, cancelable: true})
            : type === 'contextmenu'
            ? new MouseEvent(type, {button: 2, bubbles: true, cancelable: true})
            : new Event(type, {bubbles: true, cancelable: true});
        document.body.dispatchEvent(e);
        return e.defaultPrevented;
    })())"_s.arg(type);
}

DocumentEventHandlers cancellingHandlers(BrowserControl &control)
{
    return {
        [&control] { control.currentEvent().keyCode = 0; },
        [&control] {
            control.currentEvent().returnValue = false;
            return false;
        },
        [&control] {
            control.currentEvent().returnValue = false;
            return false;
        },
    };
}

} // namespace

class TestBrowserControl : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        control = std::make_unique<BrowserControl>();
        control->resize(625, 166);
        control->show();
    }
    void cleanup() { control.reset(); }

    void addressUrl_data();
    void addressUrl();
    void htmlTextAsAddressGivesThatDocument();
    void noDocumentBeforeTheFirstNavigationEnds();
    void navigationThatLoadsNothingKeepsTheDocument_data();
    void navigationThatLoadsNothingKeepsTheDocument();
    void writeReplacesTheContent_data();
    void writeReplacesTheContent();
    void writeKeepsCyrillicOfAWindows1251Page();
    void writeReachesTheDocumentOfALaterNavigation();
    void writeReachesAnErrorPage();
    void hooksCancelTheirEvents_data();
    void hooksCancelTheirEvents();
    void hooksSurviveWrites();
    void hooksFollowTheHandlers();
    void hooksStayWithTheirDocument();
    void hookedKeysTypeNothing();
    void localFileOfUnknownTypeShowsAsHtml();
    void relativeNameWithQueryLoadsTheFile();
    void titleChangeReportsTheTitle();
    void navigationLeavesTheFocusAlone();

private:
    std::unique_ptr<BrowserControl> control;
};

void TestBrowserControl::addressUrl_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QUrl>("expected");
    const QString folder = QCoreApplication::applicationDirPath();
    QTest::newRow("empty") << QString() << QUrl(u"about:blank"_s);
    QTest::newRow("web") << u"http://127.0.0.1:8080/info.htm?ABC"_s
                         << QUrl(u"http://127.0.0.1:8080/info.htm?ABC"_s);
    QTest::newRow("file url") << u"file:///tmp/a.htm"_s << QUrl(u"file:///tmp/a.htm"_s);
    QTest::newRow("absolute path")
        << u"/tmp/Мои программы.htm"_s << QUrl::fromLocalFile(u"/tmp/Мои программы.htm"_s);
    QTest::newRow("path with a question mark")
        << u"/tmp/a?b.htm"_s << QUrl::fromLocalFile(u"/tmp/a?b.htm"_s);
    QTest::newRow("relative with query")
        << u"info.htm?QWERTYUIOP"_s
        << QUrl(QUrl::fromLocalFile(folder + u"/info.htm"_s).toString() + u"?QWERTYUIOP"_s);
    QTest::newRow("relative with space")
        << u"Мои программы.htm"_s << QUrl::fromLocalFile(folder + u"/Мои программы.htm"_s);
}

void TestBrowserControl::addressUrl()
{
    QFETCH(QString, address);
    QFETCH(QUrl, expected);
    QCOMPARE(BrowserControl::addressUrl(address), expected);
}

void TestBrowserControl::htmlTextAsAddressGivesThatDocument()
{
    QVERIFY(navigateAndWait(*control, kBlank));
    QCOMPARE(evalInPage(*control, u"document.body.innerHTML"_s).toString(), QString());
    QVERIFY(navigateAndWait(*control, u"<html><head><title>Текст</title></head></html>"_s));
    QCOMPARE(control->title(), u"Текст"_s);
}

void TestBrowserControl::noDocumentBeforeTheFirstNavigationEnds()
{
    QVERIFY(!control->hasDocument());
    control->Navigate(kBlank);
    QVERIFY(!control->hasDocument());
    QVERIFY(waitForDocument(*control));
    // A navigation under way hides the old document until the new one is there.
    control->Navigate(u"<html><body>2</body></html>"_s);
    QVERIFY(!control->hasDocument());
    QVERIFY(waitForDocument(*control));
}

void TestBrowserControl::navigationThatLoadsNothingKeepsTheDocument_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("fragment") << u"#part"_s;
    QTest::newRow("script") << u"javascript:void(0)"_s;
    QTest::newRow("other protocol") << u"mailto:arvel@example.test"_s;
}

void TestBrowserControl::navigationThatLoadsNothingKeepsTheDocument()
{
    QFETCH(QString, address);
    QVERIFY(navigateAndWait(*control, kBlank));
    control->writeDocument(u"<p id='part'>текст</p>"_s);
    QString target = address;
    if (target.startsWith(u'#'))
        target = control->url().toString(QUrl::RemoveFragment) + address;
    QVERIFY(navigateAndWait(*control, target));
    QCOMPARE(evalInPage(*control, u"document.body.innerHTML"_s).toString(),
             u"<p id=\"part\">текст</p>"_s);
}

void TestBrowserControl::writeReplacesTheContent_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("title");
    QTest::newRow("empty") << QString() << QString() << QString();
    QTest::newRow("blank") << kBlank << QString() << QString();
    QTest::newRow("page")
        << u"<html><head><title>Тест</title></head><body><b>Жирный</b></body></html>"_s
        << u"<b>Жирный</b>"_s << u"Тест"_s;
    QTest::newRow("fragment") << u"<p>Абзац"_s << u"<p>Абзац</p>"_s << QString();
    QTest::newRow("percent signs") << u"<p>100% %1 %2</p>"_s << u"<p>100% %1 %2</p>"_s << QString();
    QTest::newRow("quotes and backslashes") << u"<i>'\"\\</i>"_s << u"<i>'\"\\</i>"_s << QString();
}

void TestBrowserControl::writeReplacesTheContent()
{
    QFETCH(QString, html);
    QFETCH(QString, body);
    QFETCH(QString, title);
    QVERIFY(navigateAndWait(*control, u"<html><head><title>Старое</title></head>"
                                      "<body><p>Старый текст</p></body></html>"_s));
    control->writeDocument(html);
    QCOMPARE(evalInPage(*control, u"document.body.innerHTML"_s).toString(), body);
    QCOMPARE(evalInPage(*control, u"document.title"_s).toString(), title);
}

void TestBrowserControl::writeKeepsCyrillicOfAWindows1251Page()
{
    QVERIFY(navigateAndWait(*control, kBlank));
    control->writeDocument(u"<html><head><meta http-equiv='Content-Type' content='text/html; "
                           "charset=windows-1251'></head><body>Радиоприёмник</body></html>"_s);
    QCOMPARE(evalInPage(*control, u"document.body.textContent"_s).toString(), u"Радиоприёмник"_s);
}

void TestBrowserControl::writeReachesTheDocumentOfALaterNavigation()
{
    QVERIFY(navigateAndWait(*control, kBlank));
    control->writeDocument(u"<p>первый</p>"_s);
    QVERIFY(navigateAndWait(*control, u"<html><head><title>Другая</title></head>"
                                      "<body>другая страница</body></html>"_s));
    control->writeDocument(u"<p>второй</p>"_s);
    QCOMPARE(evalInPage(*control, u"document.body.innerHTML"_s).toString(), u"<p>второй</p>"_s);
}

void TestBrowserControl::writeReachesAnErrorPage()
{
    // Nothing listens on port 9 of this machine: the engine shows its error page.
    QVERIFY(navigateAndWait(*control, u"http://127.0.0.1:9/info.htm?ABCDEFGHIJ"_s));
    control->writeDocument(u"<p>снова своё</p>"_s);
    QCOMPARE(evalInPage(*control, u"document.body.innerHTML"_s).toString(), u"<p>снова своё</p>"_s);
}

void TestBrowserControl::hooksCancelTheirEvents_data()
{
    QTest::addColumn<QString>("type");
    QTest::newRow("keydown") << u"keydown"_s;
    QTest::newRow("contextmenu") << u"contextmenu"_s;
    QTest::newRow("selectstart") << u"selectstart"_s;
}

void TestBrowserControl::hooksCancelTheirEvents()
{
    QFETCH(QString, type);
    QVERIFY(navigateAndWait(*control, kBlank));
    control->writeDocument(u"<p>текст</p>"_s);
    QCOMPARE(evalInPage(*control, dispatchScript(type)).toBool(), false);

    control->hookDocumentEvents(cancellingHandlers(*control));
    QCOMPARE(evalInPage(*control, dispatchScript(type)).toBool(), true);
    QCOMPARE(control->findChild<QWebEngineView *>()->contextMenuPolicy(), Qt::NoContextMenu);
}

void TestBrowserControl::hooksSurviveWrites()
{
    QVERIFY(navigateAndWait(*control, kBlank));
    control->hookDocumentEvents(cancellingHandlers(*control));
    for (const QString &html : {u"<p>один</p>"_s, QString(), u"<p>два</p>"_s}) {
        control->writeDocument(html);
        for (const QString &type : {u"keydown"_s, u"contextmenu"_s, u"selectstart"_s})
            QVERIFY2(evalInPage(*control, dispatchScript(type)).toBool(), qPrintable(type));
    }
}

void TestBrowserControl::hooksFollowTheHandlers()
{
    // Handlers that leave the event alone cancel nothing; a key code other
    // than 0 leaves the key as it is.
    QVERIFY(navigateAndWait(*control, kBlank));
    control->hookDocumentEvents({
        [this] { control->currentEvent().keyCode = 13; },
        [] { return true; },
        nullptr,
    });
    control->writeDocument(u"<p>текст</p>"_s);
    for (const QString &type : {u"keydown"_s, u"contextmenu"_s, u"selectstart"_s})
        QVERIFY2(!evalInPage(*control, dispatchScript(type)).toBool(), qPrintable(type));
}

void TestBrowserControl::hooksStayWithTheirDocument()
{
    QVERIFY(navigateAndWait(*control, kBlank));
    control->hookDocumentEvents(cancellingHandlers(*control));
    QVERIFY(navigateAndWait(*control, u"<html><body>новая</body></html>"_s));
    control->writeDocument(u"<p>текст</p>"_s);
    QCOMPARE(evalInPage(*control, dispatchScript(u"keydown"_s)).toBool(), false);
}

void TestBrowserControl::hookedKeysTypeNothing()
{
    // Real key presses through the view: a hooked document takes no typing.
    const QString page = u"<input id='field' autofocus>"_s;
    auto typed = [&] {
        evalInPage(*control, u"document.getElementById('field').focus(); true"_s);
        QWidget *input = control->findChild<QWebEngineView *>()->focusProxy();
        if (!input)
            return u"(no input widget)"_s;
        input->setFocus();
        QTest::keyClicks(input, u"ab"_s);
        QTest::qWait(300);
        return evalInPage(*control, u"document.getElementById('field').value"_s).toString();
    };
    QVERIFY(navigateAndWait(*control, kBlank));
    control->writeDocument(page);
    QCOMPARE(typed(), u"ab"_s);

    control->hookDocumentEvents(cancellingHandlers(*control));
    control->writeDocument(page);
    evalInPage(*control, kWatchEvents);
    QCOMPARE(typed(), QString());
    const QVariantMap keys = evalInPage(*control, u"window.seen.keydown"_s).toMap();
    QCOMPARE(keys.value(u"all"_s).toInt(), 2);
    QCOMPARE(keys.value(u"cancelled"_s).toInt(), 2);
}

void TestBrowserControl::localFileOfUnknownTypeShowsAsHtml()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(u"Obmennik.dat"_s);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Bytes in the page's own encoding: the engine reads its meta tag.
    file.write("<html><head><meta charset='windows-1251'><title>\xce\xe1\xec\xe5\xed</title>"
               "</head><body><b>\xf2\xe5\xea\xf1\xf2</b></body></html>");
    file.close();

    QVERIFY(navigateAndWait(*control, path));
    QCOMPARE(control->title(), u"Обмен"_s);
    QCOMPARE(evalInPage(*control, u"document.body.innerHTML"_s).toString(), u"<b>текст</b>"_s);
    QCOMPARE(control->url(), QUrl::fromLocalFile(path));
}

void TestBrowserControl::relativeNameWithQueryLoadsTheFile()
{
    const QString name = u"test_browser_control_page.htm"_s;
    const QString path = QCoreApplication::applicationDirPath() + u'/' + name;
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<html><head><title>page</title></head>"
               "<body><script>document.write(location.search)</script></body></html>");
    file.close();
    const auto removeFile = qScopeGuard([&] { QFile::remove(path); });

    QVERIFY(navigateAndWait(*control, name + u"?ABCDEFGHIJ"_s));
    QCOMPARE(control->title(), u"page"_s);
    QCOMPARE(evalInPage(*control, u"document.body.innerText"_s).toString(), u"?ABCDEFGHIJ"_s);
}

void TestBrowserControl::titleChangeReportsTheTitle()
{
    QSignalSpy titles(control.get(), &BrowserControl::TitleChange);
    QVERIFY(navigateAndWait(*control, u"<html><head><title>Первая</title></head></html>"_s));
    QTRY_VERIFY(!titles.isEmpty() && titles.last().at(0).toString() == u"Первая"_s);
    control->writeDocument(u"<html><head><title>Вторая</title></head></html>"_s);
    QTRY_COMPARE(titles.last().at(0).toString(), u"Вторая"_s);
}

void TestBrowserControl::navigationLeavesTheFocusAlone()
{
    // The panel is navigated on every play while the user works the list.
    QWidget window;
    auto *list = new QLineEdit(&window);
    auto *panel = new BrowserControl(&window);
    panel->setGeometry(0, 30, 625, 166);
    window.show();
    QApplication::setActiveWindow(&window);
    list->setFocus();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QVERIFY(navigateAndWait(*panel, u"<html><body><input autofocus></body></html>"_s));
    QVERIFY(navigateAndWait(*panel, u"<html><body><input autofocus></body></html>"_s));
    QTest::qWait(200);
    QCOMPARE(QApplication::focusWidget(), list);
}

ARVEL_WEB_TEST_MAIN(TestBrowserControl)
#include "test_browser_control.moc"
