// The browser control: addresses, the local renderer's documents, writes,
// the document hooks and the title, and the web engine for web addresses.

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMultiHash>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>

#include <memory>

#include "platform/BrowserControl.h"
#include "platform/ShellOpen.h"
#include "platform/WebDocumentView.h"
#include "support/WebTestSupport.h"

using namespace Qt::StringLiterals;
using namespace arvel;
using arvel::test::documentText;
using arvel::test::evalInPage;
using arvel::test::navigateAndWait;
using arvel::test::waitForDocument;
using arvel::test::waitUntil;

namespace {

// A document with an empty body. Tests load it first so that there is a document to hook or write
// to; its text reads back as an empty string, so any text found later came from the test's own
// write.
const QString kBlank = u"<html><body></body></html>"_s;

// Counts how often each handler ran; cancels as the information panel does.
struct CountingHandlers {
    int keys = 0, menus = 0, selections = 0;
    // The lambdas keep this object and the control by reference, so both must be alive whenever a
    // hooked event arrives. The three stand in the order key, menu, selection, because the struct
    // is filled by position.
    DocumentEventHandlers handlers(BrowserControl &control)
    {
        return {
            [this, &control] {
                ++keys;
                // The key handler returns nothing, so the event record is its one way to answer.
                // Code 0 cancels the key; hooksFollowTheHandlers puts 13 there instead and the key
                // still has its effect.
                control.currentEvent().keyCode = 0;
            },
            [this, &control] {
                ++menus;
                // The refusal is given twice, in the event record and as the result, for the menu
                // here and for the selection below.
                control.currentEvent().returnValue = false;
                return false;
            },
            [this, &control] {
                ++selections;
                control.currentEvent().returnValue = false;
                return false;
            },
        };
    }
};

// The command lines of this process's descendants: the engine's helpers.
QStringList helperCommandLines()
{
    // Keyed by the parent, with several values to a key, so that one pass over /proc is enough to
    // walk the whole tree afterwards.
    QMultiHash<QByteArray, QByteArray> children; // parent pid -> pid
    for (const QString &entry : QDir(u"/proc"_s).entryList(QDir::Dirs)) {
        QFile stat(u"/proc/%1/stat"_s.arg(entry));
        // Folders of /proc that are no processes, and processes that ended since the listing, have
        // no stat file to open and are passed over.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // "pid (name) state ppid ...": the name may hold blanks.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        // For "42 (a b) S 7 ..." the text two places after the last bracket is "S 7 ...", so field
        // 0 is the state and field 1 the parent, 7. The last bracket is sought because the name
        // may hold brackets too.
        if (fields.size() > 1)
            children.insert(fields[1], entry.toLatin1());
    }
    QStringList lines;
    // The walk goes breadth first: a pid is taken from the front and its children join the end, so
    // grandchildren are reached as well. This process's own command line is left out, since lines
    // are added for children alone.
    QList<QByteArray> pending{QByteArray::number(QCoreApplication::applicationPid())};
    while (!pending.isEmpty()) {
        for (const QByteArray &child : children.values(pending.takeFirst())) {
            pending << child;
            QFile command(u"/proc/%1/cmdline"_s.arg(QString::fromLatin1(child)));
            // The kernel ends each argument with a NUL byte. Blanks in their place give one line
            // that can be searched for an option and printed whole when a check fails.
            if (command.open(QIODevice::ReadOnly))
                lines << QString::fromLocal8Bit(command.readAll().replace('\0', ' '));
        }
    }
    return lines;
}

} // namespace

// Qt Test runs init and cleanup around each data row, so a row starts with a fresh control and no
// document, hooks or web view from the row before. A slot ending in _data supplies the rows of the
// slot with the same name. The tests drive the control through its public calls and read the
// result back from the local document, the web view or the TitleChange signal.
class TestBrowserControl : public QObject {
    Q_OBJECT

private slots:
    // The size matters to tests that click at fixed points: (300, 120), the farthest of them,
    // still lies inside 625 by 166.
    void init()
    {
        control = std::make_unique<BrowserControl>();
        control->resize(625, 166);
        control->show();
    }
    // Qt Test calls this after a failed check too, so a failing row does not hand its control to
    // the next one.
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
    void hooksCancelTheirEvents();
    void hooksSurviveWrites();
    void hooksFollowTheHandlers();
    void hooksStayWithTheirDocument();
    void hookedKeysLeaveTheWindowsShortcuts();
    void localFileOfUnknownTypeShowsAsHtml();
    void relativeNameWithQueryLoadsTheFile();
    void missingFileGivesAnErrorDocument();
    void fragmentLinkMovesWithinThePage();
    void titleChangeReportsTheTitle();
    void arialBlackIsHeavyWhateverIsInside_data();
    void arialBlackIsHeavyWhateverIsInside();
    void navigationLeavesTheFocusAlone();
    void clickOnTheHookedDocumentLeavesTheFocus();
    // This slot must stay ahead of those that visit a web address. It expects the engine not to be
    // loaded yet, and that is a state of the process, not of one control, so a fresh control does
    // not bring it back.
    void webEngineStartsOnTheFirstWebAddressOnly();
    void webLinkInALocalPageGoesToTheWeb();
    void webPageAsksForNothingElse();
    void writeReplacesAWebPage();
    void writeReachesAnErrorPage();
    void localTitleAfterAWebPageIsReported();
    void webPageMenuOffersOnlyWhatWorks_data();
    void webPageMenuOffersOnlyWhatWorks();
    void webPageOpensNoDialogAndNoOtherProgram_data();
    void webPageOpensNoDialogAndNoOtherProgram();

private:
    std::unique_ptr<BrowserControl> control;
};

void TestBrowserControl::addressUrl_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QUrl>("expected");
    // Relative names are expected in the program's folder, not in the working directory, so the
    // result does not depend on where the test is started.
    const QString folder = QCoreApplication::applicationDirPath();
    QTest::newRow("empty") << QString() << QUrl(u"about:blank"_s);
    QTest::newRow("web") << u"http://127.0.0.1:8080/info.htm?ABC"_s
                         << QUrl(u"http://127.0.0.1:8080/info.htm?ABC"_s);
    QTest::newRow("file url") << u"file:///tmp/a.htm"_s << QUrl(u"file:///tmp/a.htm"_s);
    QTest::newRow("absolute path")
        << u"/tmp/Мои программы.htm"_s << QUrl::fromLocalFile(u"/tmp/Мои программы.htm"_s);
    // In an absolute path the question mark is part of the file's name; in the relative name of
    // the next row it starts a query.
    QTest::newRow("path with a question mark")
        << u"/tmp/a?b.htm"_s << QUrl::fromLocalFile(u"/tmp/a?b.htm"_s);
    // The query is joined on as text after the URL is formed. Passed through fromLocalFile, the
    // question mark would be encoded as part of the path and no query would be left.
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
    // A static function that only translates the address: nothing is loaded here, so the files and
    // servers in the rows need not exist.
    QCOMPARE(BrowserControl::addressUrl(address), expected);
}

void TestBrowserControl::htmlTextAsAddressGivesThatDocument()
{
    QVERIFY(navigateAndWait(*control, u"<html><body><p>старое</p></body></html>"_s));
    QCOMPARE(documentText(*control), u"старое"_s);
    // A blank document right after a filled one shows that the old text is replaced and not added
    // to.
    QVERIFY(navigateAndWait(*control, kBlank));
    QCOMPARE(documentText(*control), QString());
    QVERIFY(navigateAndWait(*control, u"<html><head><title>Текст</title></head></html>"_s));
    QCOMPARE(control->title(), u"Текст"_s);
    QVERIFY(!control->showsWebPage());
}

void TestBrowserControl::noDocumentBeforeTheFirstNavigationEnds()
{
    QVERIFY(!control->hasDocument());
    // Navigate only starts the load. There is still no document when it returns, which is why the
    // tests wait before they read or write.
    control->Navigate(kBlank);
    QVERIFY(!control->hasDocument());
    QVERIFY(waitForDocument(*control));
    // A navigation under way hides the old document until the new one is there.
    control->Navigate(u"<html><body>2</body></html>"_s);
    QVERIFY(!control->hasDocument());
    QVERIFY(waitForDocument(*control));
    QCOMPARE(documentText(*control), u"2"_s);
    // Of two navigations in a row the later one shows.
    control->Navigate(u"<p>первая</p>"_s);
    control->Navigate(u"<p>вторая</p>"_s);
    QVERIFY(waitForDocument(*control));
    // Gives a late end of the first navigation the chance to come in. Without this the text could
    // be read before a stale document had replaced it, and the test would pass wrongly.
    QCoreApplication::processEvents();
    QCOMPARE(documentText(*control), u"вторая"_s);
}

void TestBrowserControl::navigationThatLoadsNothingKeepsTheDocument_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("fragment") << u"#part"_s;
    QTest::newRow("script") << u"javascript:void(0)"_s;
    QTest::newRow("other protocol") << u"mailto:arvel@example.test"_s;
}

// Each address ends as a finished navigation but must leave the page as it was: the fragment stays
// in the same document, and the script and mail addresses have no document to load.
void TestBrowserControl::navigationThatLoadsNothingKeepsTheDocument()
{
    QFETCH(QString, address);
    QVERIFY(navigateAndWait(*control, kBlank));
    // The text comes from a write and not from an address. If the navigation loaded the blank page
    // again, the text would be lost and the comparison below would find an empty string.
    control->writeDocument(u"<p id='part'>текст</p>"_s);
    QString target = address;
    // The fragment is put on the control's present URL, less any fragment it has, so that old and
    // new address differ in nothing else.
    if (target.startsWith(u'#'))
        target = control->url().toString(QUrl::RemoveFragment) + address;
    QVERIFY(navigateAndWait(*control, target));
    QCOMPARE(documentText(*control), u"текст"_s);
    QVERIFY(!control->webView());
}

void TestBrowserControl::writeReplacesTheContent_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    QTest::newRow("empty") << QString() << QString() << QString();
    QTest::newRow("blank") << kBlank << QString() << QString();
    QTest::newRow("page")
        << u"<html><head><title>Тест</title></head><body><b>Жирный</b></body></html>"_s
        << u"Жирный"_s << u"Тест"_s;
    QTest::newRow("fragment") << u"<p>Абзац"_s << u"Абзац"_s << QString();
    // The signs would change if the text went through a pattern such as QString::arg, where %1 and
    // %2 are places to fill.
    QTest::newRow("percent signs") << u"<p>100% %1 %2</p>"_s << u"100% %1 %2"_s << QString();
    // These are the characters that would end or bend a quoted string if the text were pasted into
    // a script without escaping.
    QTest::newRow("quotes and backslashes") << u"<i>'\"\\</i>"_s << u"'\"\\"_s << QString();
}

void TestBrowserControl::writeReplacesTheContent()
{
    QFETCH(QString, html);
    QFETCH(QString, text);
    QFETCH(QString, title);
    // The page starts with a title and text of its own, so the rows that expect empty strings also
    // prove that the old ones are gone.
    QVERIFY(navigateAndWait(*control, u"<html><head><title>Старое</title></head>"
                                      "<body><p>Старый текст</p></body></html>"_s));
    control->writeDocument(html);
    // Read without any wait: a write has taken effect by the time writeDocument returns, unlike a
    // navigation.
    QCOMPARE(documentText(*control), text);
    QCOMPARE(control->title(), title);
}

void TestBrowserControl::writeKeepsCyrillicOfAWindows1251Page()
{
    QVERIFY(navigateAndWait(*control, kBlank));
    // The text is already Unicode here, so the charset named in the tag must not be applied to it
    // a second time; that would turn the Cyrillic into other characters.
    control->writeDocument(u"<html><head><meta http-equiv='Content-Type' content='text/html; "
                           "charset=windows-1251'></head><body>Радиоприёмник</body></html>"_s);
    QCOMPARE(documentText(*control), u"Радиоприёмник"_s);
}

void TestBrowserControl::writeReachesTheDocumentOfALaterNavigation()
{
    QVERIFY(navigateAndWait(*control, kBlank));
    // A write to the first document comes before the second navigation, so that a control still
    // holding on to the old document would be caught by the last check.
    control->writeDocument(u"<p>первый</p>"_s);
    QVERIFY(navigateAndWait(*control, u"<html><head><title>Другая</title></head>"
                                      "<body>другая страница</body></html>"_s));
    control->writeDocument(u"<p>второй</p>"_s);
    QCOMPARE(documentText(*control), u"второй"_s);
}

void TestBrowserControl::hooksCancelTheirEvents()
{
    const QString page = u"<p>текст, который можно выделить мышью или клавишами</p>"_s;
    QVERIFY(navigateAndWait(*control, kBlank));
    control->writeDocument(page);
    // The same events are tried before hooking. They must work on the plain document, or their
    // absence afterwards would prove nothing about the hooks.
    const test::DocumentEventEffects before = test::tryDocumentEvents(*control);
    QVERIFY(before.key);
    QVERIFY(before.menu);
    QVERIFY(before.selection);

    CountingHandlers counted;
    control->hookDocumentEvents(counted.handlers(*control));
    const test::DocumentEventEffects after = test::tryDocumentEvents(*control);
    QVERIFY(!after.key);
    QVERIFY(!after.menu);
    QVERIFY(!after.selection);
    // Each event asked its handler as it came: a key-down for Ctrl, one for A.
    QCOMPARE(counted.keys, 2);
    QCOMPARE(counted.menus, 1);
    // The number of selection events raised by one attempt is not fixed by this test, so one is
    // enough.
    QVERIFY(counted.selections >= 1);
}

void TestBrowserControl::hooksSurviveWrites()
{
    QVERIFY(navigateAndWait(*control, kBlank));
    CountingHandlers counted;
    control->hookDocumentEvents(counted.handlers(*control));
    // The hooks are set once, before the loop, and must outlast three writes. The empty string in
    // the middle checks that a document without content does not drop them for the text that
    // follows.
    for (const QString &html :
         {u"<p>один два три четыре</p>"_s, QString(), u"<p>пять шесть семь восемь</p>"_s}) {
        control->writeDocument(html);
        const test::DocumentEventEffects effects = test::tryDocumentEvents(*control);
        QVERIFY(!effects.key && !effects.menu && !effects.selection);
    }
}

void TestBrowserControl::hooksFollowTheHandlers()
{
    // Handlers that leave the event alone cancel nothing; a key code other
    // than 0 leaves the key as it is.
    QVERIFY(navigateAndWait(*control, kBlank));
    // The three ways to let an event pass: another key code, a true result with the event record
    // untouched, and no handler at all.
    control->hookDocumentEvents({
        [this] { control->currentEvent().keyCode = 13; },
        [] { return true; },
        nullptr,
    });
    control->writeDocument(u"<p>текст, который можно выделить</p>"_s);
    const test::DocumentEventEffects effects = test::tryDocumentEvents(*control);
    QVERIFY(effects.key);
    QVERIFY(effects.menu);
    QVERIFY(effects.selection);
}

// The counterpart of hooksSurviveWrites: a write keeps the hooks of the document, while a
// navigation brings a new document that has none. Whoever wants them there must hook again.
void TestBrowserControl::hooksStayWithTheirDocument()
{
    QVERIFY(navigateAndWait(*control, kBlank));
    CountingHandlers counted;
    control->hookDocumentEvents(counted.handlers(*control));
    QVERIFY(navigateAndWait(*control, u"<html><body>новая</body></html>"_s));
    control->writeDocument(u"<p>текст, который можно выделить</p>"_s);
    const test::DocumentEventEffects effects = test::tryDocumentEvents(*control);
    QVERIFY(effects.key && effects.menu && effects.selection);
    // The events having their effect is not enough: the old handlers must not even have been
    // asked.
    QCOMPARE(counted.keys + counted.menus + counted.selections, 0);
}

void TestBrowserControl::hookedKeysLeaveTheWindowsShortcuts()
{
    // A key the document swallows still reaches the window's own shortcut
    // (F1, F6 of the main window).
    QWidget window;
    auto *panel = new BrowserControl(&window);
    int fired = 0;
    auto *shortcut = new QAction(&window);
    shortcut->setShortcut(Qt::Key_F6);
    window.addAction(shortcut);
    connect(shortcut, &QAction::triggered, [&] { ++fired; });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(navigateAndWait(*panel, kBlank));
    CountingHandlers counted;
    panel->hookDocumentEvents(counted.handlers(*panel));
    // The key goes to the hooked view itself, where the handler sets its code to 0. The window's
    // action has to fire all the same.
    panel->localView()->setFocus();
    QTest::keyClick(panel->localView(), Qt::Key_F6);
    // Exactly one: a key passed on as well as taken as a shortcut could fire the action twice.
    QCOMPARE(fired, 1);
}

void TestBrowserControl::localFileOfUnknownTypeShowsAsHtml()
{
    QTemporaryDir folder;
    // The extension says nothing of HTML, so the page shows properly only if the control does not
    // judge the file by its name.
    const QString path = folder.filePath(u"Obmennik.dat"_s);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Bytes in the page's own encoding: the renderer reads its meta tag.
    file.write("<html><head><meta charset='windows-1251'><title>\xce\xe1\xec\xe5\xed</title>"
               "</head><body><b>\xf2\xe5\xea\xf1\xf2</b></body></html>");
    // Closed before the navigation, so that the buffered bytes are in the file when the control
    // reads it.
    file.close();

    QVERIFY(navigateAndWait(*control, path));
    QCOMPARE(control->title(), u"Обмен"_s);
    QCOMPARE(documentText(*control), u"текст"_s);
    QCOMPARE(control->url(), QUrl::fromLocalFile(path));
}

void TestBrowserControl::relativeNameWithQueryLoadsTheFile()
{
    const QString name = u"test_browser_control_page.htm"_s;
    // The page has to lie in the program's folder, since that is where addressUrl looks for
    // relative names; a temporary folder would not be found.
    const QString path = QCoreApplication::applicationDirPath() + u'/' + name;
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<html><head><title>page</title></head><body>страница</body></html>");
    file.close();
    // A failed QVERIFY returns from the function at once. The guard removes the page then too, so
    // it does not stay behind in the program's folder.
    const auto removeFile = qScopeGuard([&] { QFile::remove(path); });

    QVERIFY(navigateAndWait(*control, name + u"?ABCDEFGHIJ"_s));
    QCOMPARE(control->title(), u"page"_s);
    // The query plays no part in finding the file but stays in the address that the control
    // reports.
    QCOMPARE(control->url().query(), u"ABCDEFGHIJ"_s);
    QVERIFY(!control->webView());
}

void TestBrowserControl::missingFileGivesAnErrorDocument()
{
    // A missing file still ends as a finished navigation with a document, so a caller waiting for
    // one is not left hanging.
    QVERIFY(navigateAndWait(*control, u"/nonexistent/Справка.htm"_s));
    QVERIFY(documentText(*control).contains(u"/nonexistent/Справка.htm"_s));
    QVERIFY(!control->title().isEmpty());
}

void TestBrowserControl::fragmentLinkMovesWithinThePage()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(u"page.htm"_s);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QByteArray page = "<html><body><p><a href='#end'>в конец</a></p>";
    // 200 paragraphs make the page far taller than the panel's 166 pixels. A page that fitted
    // would have nothing to scroll and the bar would stay at 0.
    for (int i = 0; i < 200; ++i)
        page += "<p>строка</p>";
    page += "<p id='end'><a name='end'></a>конец</p></body></html>";
    file.write(page);
    file.close();
    QVERIFY(navigateAndWait(*control, path));
    QCOMPARE(control->localView()->verticalScrollBar()->value(), 0);
    // Sending the view's own signal stands for a click, so the test need not know where the link
    // is drawn.
    emit control->localView()->anchorClicked(QUrl(u"#end"_s));
    QVERIFY(
        waitUntil([&] { return control->localView()->verticalScrollBar()->value() > 0; }, 2000));
    QUrl moved = QUrl::fromLocalFile(path);
    moved.setFragment(u"end"_s);
    QCOMPARE(control->url(), moved);
}

void TestBrowserControl::titleChangeReportsTheTitle()
{
    // The spy is attached before the navigation, so no report can be missed.
    QSignalSpy titles(control.get(), &BrowserControl::TitleChange);
    QVERIFY(navigateAndWait(*control, u"<html><head><title>Первая</title></head></html>"_s));
    // The report may come after the document is there, hence the repeated try. The list is tested
    // for being empty first, because last() needs an entry.
    QTRY_VERIFY(!titles.isEmpty() && titles.last().at(0).toString() == u"Первая"_s);
    control->writeDocument(u"<html><head><title>Вторая</title></head></html>"_s);
    QTRY_COMPARE(titles.last().at(0).toString(), u"Вторая"_s);
}

void TestBrowserControl::localTitleAfterAWebPageIsReported()
{
    if (!webEngineBuilt())
        QSKIP("built without the web engine");
    test::PageServer server("<html><head><title>Сайт</title></head><body>сайт</body></html>");
    const QString local = u"<html><head><title>Справка</title></head><body>файл</body></html>"_s;
    QSignalSpy titles(control.get(), &BrowserControl::TitleChange);
    QVERIFY(navigateAndWait(*control, local));
    QTRY_COMPARE(titles.last().at(0).toString(), u"Справка"_s);
    QVERIFY(navigateAndWait(*control, server.url(u"/page.htm"_s)));
    QTRY_COMPARE(titles.last().at(0).toString(), u"Сайт"_s);
    // The same local title as before, after the web page's.
    QVERIFY(navigateAndWait(*control, local));
    // Until the new report arrives the last entry is the web page's title. A control that compared
    // only with its previous local title would see no change, send nothing, and this would time
    // out.
    QTRY_COMPARE(titles.last().at(0).toString(), u"Справка"_s);
}

// Pages written for Windows name "Arial Black": its text is heavy, nested
// markup and all, and the page's text is as Qt reads the HTML.
void TestBrowserControl::arialBlackIsHeavyWhateverIsInside_data()
{
    QTest::addColumn<QString>("html");
    // The text expected in the heaviest weight, joined in document order. In the row "several
    // inside" the x and y around the font tag stay out of it.
    QTest::addColumn<QString>("heavy");
    QTest::newRow("plain") << u"<font face='Arial Black'>AB</font> c"_s << u"AB"_s;
    QTest::newRow("bold inside") << u"<p><font face=\"Arial Black\">A<b>B</b></font></p>"_s
                                 << u"AB"_s;
    QTest::newRow("several inside")
        << u"<p>x<font face='arial black'>A<i>B</i><u>C</u><b>D<i>E</i></b></font>y</p>"_s
        << u"ABCDE"_s;
    QTest::newRow("two blocks")
        << u"<font face='Arial Black'>A<br>B<b>C</b></font><p><font face='Arial Black'>D<b>E</b></font></p>"_s
        << u"ABCDE"_s;
    QTest::newRow("in a table")
        << u"<table><td><font face='Arial Black' size=6>A<b>B</b>C</font></td></table>"_s
        << u"ABC"_s;
    QTest::newRow("none") << u"<p>a<b>b</b></p>"_s << QString();
}

void TestBrowserControl::arialBlackIsHeavyWhateverIsInside()
{
    QFETCH(QString, html);
    QFETCH(QString, heavy);
    QVERIFY(navigateAndWait(*control, html));
    QTextDocument *shown = control->localDocument();
    // The same HTML read by Qt alone serves as the measure: making text heavy must neither add nor
    // lose a character.
    QTextDocument plain;
    plain.setHtml(html);
    QCOMPARE(shown->toPlainText(), plain.toPlainText());
    QString seen;
    // A fragment is a run of text in one character format, so nested bold or italic text comes as
    // pieces of its own and each is judged by its own weight.
    for (QTextBlock block = shown->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().fontWeight() == QFont::Black)
                seen += fragment.text();
        }
    }
    // A br tag becomes a line separator inside the block and can stand in a heavy fragment. For
    // "two blocks" it is taken out between A and B, which leaves ABCDE.
    QCOMPARE(seen.remove(QChar::LineSeparator), heavy);
}

void TestBrowserControl::navigationLeavesTheFocusAlone()
{
    // The panel is navigated on every play while the user works the list.
    QWidget window;
    auto *list = new QLineEdit(&window);
    auto *panel = new BrowserControl(&window);
    panel->setGeometry(0, 30, 625, 166);
    window.show();
    // Qt reports a focus widget only while one of its windows is active, so without this the last
    // check would find none.
    QApplication::setActiveWindow(&window);
    list->setFocus();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Twice, since the first navigation fills an empty panel and the second replaces a page
    // already shown. The autofocus field is there to tempt the page to take the focus.
    QVERIFY(navigateAndWait(*panel, u"<html><body><input autofocus></body></html>"_s));
    QVERIFY(navigateAndWait(*panel, u"<html><body><input autofocus></body></html>"_s));
    // Leaves time for a focus change that comes after the document is reported as there.
    QTest::qWait(200);
    QCOMPARE(QApplication::focusWidget(), list);
}

void TestBrowserControl::clickOnTheHookedDocumentLeavesTheFocus()
{
    // Keys do nothing in the hooked document; a click there must not take
    // them from the list. A later page takes the focus as a page does.
    QWidget window;
    auto *list = new QLineEdit(&window);
    auto *panel = new BrowserControl(&window);
    panel->setGeometry(0, 30, 625, 166);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QVERIFY(navigateAndWait(*panel, kBlank));
    CountingHandlers counted;
    panel->hookDocumentEvents(counted.handlers(*panel));
    panel->writeDocument(u"<p>текст</p>"_s);
    list->setFocus();
    // The viewport receives the mouse events of a scrolling view, so clicks must be sent there and
    // not to the view around it.
    QWidget *surface = panel->localView()->viewport();
    for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
        QTest::mouseClick(surface, button, {}, QPoint(20, 10));
        QCOMPARE(QApplication::focusWidget(), list);
    }
    // This navigation drops the hooks along with their document, so the same click on the same
    // surface now moves the focus to the view.
    QVERIFY(navigateAndWait(*panel, u"<p>страница</p>"_s));
    QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(20, 10));
    QCOMPARE(QApplication::focusWidget(), panel->localView());
}

void TestBrowserControl::webEngineStartsOnTheFirstWebAddressOnly()
{
    test::PageServer server("<html><head><title>Сайт</title></head><body>сайт</body></html>");
    QTemporaryDir folder;
    QFile file(folder.filePath(u"info.htm"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<html><head><title>Информация</title></head><body>файл</body></html>");
    file.close();
    // Documents, files and writes: the engine is neither loaded nor created.
    for (const QString &address : {kBlank, file.fileName(), QString()})
        QVERIFY(navigateAndWait(*control, address));
    control->writeDocument(u"<p>текст</p>"_s);
    // Two separate checks: this control has made no web view, and the process has not loaded the
    // engine by any other way.
    QVERIFY(!control->webView());
    QVERIFY(!webEngineLoaded());
    if (!webEngineBuilt()) {
        // The address shows as a link for the desktop's browser, in Russian.
        QVERIFY(navigateAndWait(*control, server.url(u"/info.htm?ABC"_s)));
        QVERIFY(documentText(*control).contains(server.url(u"/info.htm?ABC"_s)));
        QVERIFY(documentText(*control).contains(u"обозревател"_s));
        QStringList opened;
        // Replaces the opening of addresses by a list, so that the test sees the request and no
        // browser is started.
        control->setShellOpen([&](const QString &target) { opened << target; });
        emit control->localView()->anchorClicked(QUrl(server.url(u"/info.htm?ABC"_s)));
        QCOMPARE(opened, QStringList{server.url(u"/info.htm?ABC"_s)});
        QVERIFY(!webEngineLoaded());
        // A build without the engine ends here; what follows needs a web view.
        return;
    }

    // The engine starts after Navigate has returned: whoever navigates (a
    // play) goes on at once.
    control->Navigate(server.url(u"/info.htm?ABC"_s));
    QVERIFY(!webEngineLoaded());
    QVERIFY(!control->hasDocument());
    QVERIFY(waitForDocument(*control));
    QVERIFY(webEngineLoaded());
    QVERIFY(control->showsWebPage());
    // Its renderers come from its zygote; it keeps no idle zygote for
    // unsandboxed helpers, which it never starts.
    const QStringList helpers = helperCommandLines();
    QVERIFY2(helpers.filter(u"--type=zygote"_s).size() == 1, qPrintable(helpers.join(u'\n')));
    QVERIFY2(helpers.filter(u"--no-zygote-sandbox"_s).isEmpty(), qPrintable(helpers.join(u'\n')));
    // Kept for the comparison further down, which shows that the second web page uses the same
    // view and not a new engine view.
    WebDocumentView *view = control->webView();
    QVERIFY(view);
    QCOMPARE(control->title(), u"Сайт"_s);
    QCOMPARE(evalInPage(*control, u"document.body.innerText"_s).toString(), u"сайт"_s);
    QVERIFY(control->localView()->isHidden());

    // A local page goes back to the text renderer; the engine's view is kept.
    QVERIFY(navigateAndWait(*control, file.fileName()));
    QVERIFY(!control->showsWebPage());
    QCOMPARE(control->title(), u"Информация"_s);
    QVERIFY(navigateAndWait(*control, server.url(u"/info.htm?DEF"_s)));
    QCOMPARE(control->webView(), view);
    QVERIFY(control->showsWebPage());
}

void TestBrowserControl::webLinkInALocalPageGoesToTheWeb()
{
    // With the engine the link is followed in place, as a browser does;
    // without it the desktop's browser gets the address.
    test::PageServer server("<html><head><title>Сайт</title></head><body>сайт</body></html>");
    const QString address = server.url(u"/page.htm"_s);
    QStringList opened;
    control->setShellOpen([&](const QString &target) { opened << target; });
    QVERIFY(navigateAndWait(*control, u"<p><a href='%1'>сайт</a></p>"_s.arg(address)));
    emit control->localView()->anchorClicked(QUrl(address));
    if (webEngineBuilt()) {
        // Both are waited for, because the title is read from the finished page and not from one
        // still loading.
        QVERIFY(waitUntil([&] { return control->showsWebPage() && control->hasDocument(); }));
        QCOMPARE(control->title(), u"Сайт"_s);
        QCOMPARE(opened, QStringList());
    } else {
        QCOMPARE(opened, QStringList{address});
        QVERIFY(!control->showsWebPage());
    }
}

void TestBrowserControl::webPageAsksForNothingElse()
{
    if (!webEngineBuilt())
        QSKIP("built without the web engine");
    test::PageServer server("<html><head><title>Сайт</title></head><body>сайт</body></html>");
    QVERIFY(navigateAndWait(*control, server.url(u"/info.htm?ABCDEFGHIJ"_s)));
    // That something does not happen can be seen only after waiting. A second request, such as one
    // for the site's icon, would have arrived within this second.
    QTest::qWait(1000);
    // The whole list is compared, so a repeated load of the page itself would fail here as well.
    QCOMPARE(server.paths(), QStringList{u"/info.htm?ABCDEFGHIJ"_s});
}

void TestBrowserControl::writeReplacesAWebPage()
{
    if (!webEngineBuilt())
        QSKIP("built without the web engine");
    test::PageServer server("<html><head><title>Сайт</title></head><body>сайт</body></html>");
    QSignalSpy titles(control.get(), &BrowserControl::TitleChange);
    QVERIFY(navigateAndWait(*control, server.url(u"/info.htm?ABC"_s)));
    QTRY_COMPARE(titles.last().at(0).toString(), u"Сайт"_s);
    control->writeDocument(u"<html><head><title>Своё</title></head><body>своё</body></html>"_s);
    // The write brings the local renderer back at once. The title is checked below without a retry
    // too, so its report must have gone out before writeDocument returned.
    QVERIFY(!control->showsWebPage());
    QCOMPARE(documentText(*control), u"своё"_s);
    QCOMPARE(titles.last().at(0).toString(), u"Своё"_s);
}

void TestBrowserControl::writeReachesAnErrorPage()
{
    if (!webEngineBuilt())
        QSKIP("built without the web engine");
    // Nothing listens on port 9 of this machine: the engine shows its error page.
    QVERIFY(navigateAndWait(*control, u"http://127.0.0.1:9/info.htm?ABCDEFGHIJ"_s));
    QVERIFY(control->showsWebPage());
    control->writeDocument(u"<p>снова своё</p>"_s);
    QCOMPARE(documentText(*control), u"снова своё"_s);
}

namespace {

// What reaches the desktop's handlers of the schemes it is registered for.
class DesktopHandler : public QObject {
    Q_OBJECT

public:
    // While an object is registered for a scheme, QDesktopServices calls it in place of starting
    // the desktop's program. The slot is found by its name as text, so "open" must go on matching
    // the slot below.
    explicit DesktopHandler(const QStringList &schemes) : schemes_(schemes)
    {
        for (const QString &scheme : schemes_)
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~DesktopHandler() override
    {
        // The registration holds for the whole process, so it is taken back before the next row or
        // test.
        for (const QString &scheme : schemes_)
            QDesktopServices::unsetUrlHandler(scheme);
    }
    QStringList opened;

public slots:
    void open(const QUrl &url) { opened << url.toString(); }

private:
    QStringList schemes_;
};

// Right-clicks the web page and returns its context menu's items, closing it.
QStringList webContextMenu(BrowserControl &control, QPoint at)
{
    WebDocumentView *view = control.webView();
    // The engine's view hands its input to an inner widget, which it names as its focus proxy.
    // Clicks must go there; the view itself is used if there is none.
    QWidget *surface = view->widget()->focusProxy() ? view->widget()->focusProxy() : view->widget();
    QStringList items;
    // The click is repeated if no menu comes, up to three times with 3 seconds each. After some 9
    // seconds the list is returned empty, and the caller has to check for that.
    for (int attempt = 0; attempt < 3 && items.isEmpty(); ++attempt) {
        QTest::mouseClick(surface, Qt::RightButton, {}, at);
        waitUntil([&] { return !view->contextMenuItems().isEmpty(); }, 3000);
        items = view->contextMenuItems();
    }
    // The menu is a popup and would go on taking the input meant for the page.
    if (QWidget *menu = QApplication::activePopupWidget())
        menu->close();
    return items;
}

} // namespace

void TestBrowserControl::webPageMenuOffersOnlyWhatWorks_data()
{
    QTest::addColumn<QPoint>("at");
    // The points follow the page's layout without margins: the link fills heights 0 to 30 and the
    // image 30 to 70, 60 wide. So (20, 12) meets the link, (20, 60) the image, and (300, 120)
    // neither.
    QTest::newRow("on the page") << QPoint(300, 120);
    QTest::newRow("on a link") << QPoint(20, 12);
    QTest::newRow("on an image") << QPoint(20, 60);
}

// Saving, the source view, downloads and new windows do nothing in a panel
// of the program: the menu does not offer them.
void TestBrowserControl::webPageMenuOffersOnlyWhatWorks()
{
    QFETCH(QPoint, at);
    if (!webEngineBuilt())
        QSKIP("built without the web engine");
    test::PageServer server(
        "<html><head><title>Сайт</title></head><body style='margin:0'>"
        "<a href='/other.htm' style='display:block;height:30px'>ссылка</a>"
        "<img style='display:block;width:60px;height:40px;background:red' "
        "src='data:image/gif;base64,R0lGODlhAQABAIAAAP///wAAACwAAAAAAQABAAACAkQBADs='>"
        "<p>текст</p></body></html>");
    QVERIFY(navigateAndWait(*control, server.url(u"/page.htm"_s)));
    QVERIFY(waitUntil([&] { return control->title() == u"Сайт"_s; }));
    const QStringList items = webContextMenu(*control, at);
    // An empty list would pass the searches below without having shown anything, and first() and
    // last() need an item.
    QVERIFY2(!items.isEmpty(), "no context menu");
    for (const QString &dead : {u"Сохранить страницу"_s, u"Исходный код страницы"_s, u"Save page"_s,
                                u"View page source"_s})
        QVERIFY2(!items.contains(dead), qPrintable(items.join(u" | "_s)));
    // Parts of words are sought in lower case, so that an unwanted item is also found under
    // another wording. Both languages are listed because the menu may come in either.
    for (const QString &item : items) {
        const QString lower = item.toLower();
        for (const QString &word :
             {u"сохранить"_s, u"скачать"_s, u"в нов"_s, u"исходн"_s, u"save"_s, u"download"_s,
              u"new window"_s, u"new tab"_s, u"source"_s, u"inspect"_s})
            QVERIFY2(!lower.contains(word), qPrintable(items.join(u" | "_s)));
    }
    // No separator at either end or beside another.
    QVERIFY(items.first() != u"-"_s && items.last() != u"-"_s);
    // The items are joined by a bar: A, separator, separator, B gives "A|-|-|B", where two
    // separators in a row show as "-|-".
    QVERIFY(!items.join(u"|"_s).contains(u"-|-"_s));
}

void TestBrowserControl::webPageOpensNoDialogAndNoOtherProgram_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QStringList>("opened");
    // The link is 200 pixels high, so that the click at (50, 50) meets it. Its script changes the
    // title, which tells the test that the click arrived even when nothing is opened.
    const QByteArray link =
        "<a id='l' onclick=\"document.title='clicked'\" style='display:block;height:200px' ";
    // The title changes only after all 50 calls have returned, so a single dialog waiting for an
    // answer would keep the test from seeing "done".
    QTest::newRow("alerts") << QByteArray("<script>for (let i = 0; i < 50; ++i) alert(i);"
                                          "document.title = 'done'</script>")
                            << QStringList();
    // With each question refused, n climbs to 50 and the 51st refusal ends the loop. The limit
    // keeps the page from asking forever.
    QTest::newRow("questions") << QByteArray("<script>let n = 0; while (!confirm('?') && n < 50)"
                                             " ++n; prompt('?'); document.title = 'done'</script>")
                               << QStringList();
    QTest::newRow("mail link") << link + "href='mailto:someone@example.org'>x</a>" << QStringList();
    QTest::newRow("own scheme") << link + "href='arvel-test://launch'>x</a>" << QStringList();
    QTest::newRow("script to a scheme")
        << QByteArray("<script>location.href = 'mailto:someone@example.org'</script>")
        << QStringList();
    // The one row where something is handed on. Nothing needs to answer at the address, as the
    // test only records it.
    QTest::newRow("web link, new window")
        << link + "target='_blank' href='http://127.0.0.1:9/away.htm'>x</a>"
        << QStringList{u"http://127.0.0.1:9/away.htm"_s};
    QTest::newRow("window.open without a click")
        << QByteArray("<script>window.open('http://127.0.0.1:9/popup.htm')</script>")
        << QStringList();
}

// Scripts open no dialog and a page starts no other program: only a click on
// a web link that asks for a new window goes to the desktop's browser.
void TestBrowserControl::webPageOpensNoDialogAndNoOtherProgram()
{
    QFETCH(QByteArray, page);
    QFETCH(QStringList, opened);
    if (!webEngineBuilt())
        QSKIP("built without the web engine");
    // There are two ways out of the program and each is recorded apart: addresses given to the
    // control's own opener land here, those sent through QDesktopServices land in the handler
    // below.
    QStringList handed;
    control->setShellOpen([&](const QString &address) { handed << address; });
    const DesktopHandler desktop({u"mailto"_s, u"arvel-test"_s});
    test::PageServer server("<html><head><title>page</title></head><body style='margin:0'>" + page +
                            "</body></html>");
    const QWidgetList windows = QApplication::topLevelWidgets();
    // A snapshot of the windows there before the page loads. The pointers are only compared later
    // and never followed, so it does not matter if one of the windows is gone by then.
    const QSet<QWidget *> before(windows.cbegin(), windows.cend());
    QVERIFY(navigateAndWait(*control, server.url(u"/hostile.htm"_s)));
    // The row's own page tells what to wait for: "done" means a script that must run to its end,
    // the id means a link to click. The rows with neither go straight to the wait below.
    if (page.contains("done"))
        QVERIFY(waitUntil([&] { return control->title() == u"done"_s; }, 10000));
    if (page.contains("id='l'")) {
        WebDocumentView *view = control->webView();
        QWidget *surface = view->widget()->focusProxy();
        QVERIFY(surface);
        // The engine takes a press and release this close together for a
        // click only after the pointer has come over the page.
        QTest::mouseMove(surface, QPoint(50, 50));
        QTest::qWait(100);
        QTest::mousePress(surface, Qt::LeftButton, {}, QPoint(50, 50));
        // The pause keeps the button down for a moment, as a hand does, before the release
        // completes the click.
        QTest::qWait(100);
        QTest::mouseRelease(surface, Qt::LeftButton, {}, QPoint(50, 50));
        QVERIFY(waitUntil([&] { return control->title() == u"clicked"_s; }, 5000));
    }
    // Time for a late dialog, window or hand-over to show itself; the checks that follow mostly
    // look for things that must not happen.
    QTest::qWait(1000);
    QCOMPARE(handed, opened);
    QCOMPARE(desktop.opened, QStringList());
    // Still the page: nothing took it elsewhere.
    QCOMPARE(control->url(), QUrl(server.url(u"/hostile.htm"_s)));
    // Widgets made meanwhile are accepted as long as they are not visible. A new one on the screen
    // would be a dialog or window opened by the page, and its class and title go into the message.
    for (QWidget *widget : QApplication::topLevelWidgets())
        QVERIFY2(before.contains(widget) || !widget->isVisible(),
                 qPrintable(QString::fromLatin1(widget->metaObject()->className()) + u' ' +
                            widget->windowTitle()));
}

ARVEL_WEB_TEST_MAIN(TestBrowserControl)
#include "test_browser_control.moc"
