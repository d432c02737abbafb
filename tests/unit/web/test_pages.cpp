// The local pages the program ships: readable as UTF-8, self-contained, and
// sized for the place they are shown in.

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QTest>

#include <memory>

#include "platform/BrowserControl.h"
#include "web/WebTestSupport.h"

using namespace Qt::StringLiterals;
using namespace arvel;
using arvel::test::evalInPage;
using arvel::test::navigateAndWait;
using arvel::test::sourcePagesFolder;

namespace {

// Gives an absolute path, so neither QFile nor the browser depends on the directory the test is
// run from.
QString pagePath(const QString &name)
{
    return QDir(sourcePagesFolder()).absoluteFilePath(name);
}

// What the page pulls in or runs, as the loaded document tells it.
const QString kOutsideReferences = uR"((function () {
    const found = [];
    for (const e of document.querySelectorAll('[src], [href], [action], [srcset], [background]'))
        for (const name of ['src', 'href', 'action', 'srcset', 'background']) {
            const value = e.getAttribute(name);
            if (value !== null && !value.startsWith('#'))
                found.push(e.tagName + ' ' + name + '=' + value);
        }
    for (const e of document.querySelectorAll('script, iframe, object, embed, link, base, meta[http-equiv=refresh i]'))
        found.push(e.tagName);
    for (const sheet of document.styleSheets)
        for (const rule of sheet.cssRules)
            if (/url\(|@import/i.test(rule.cssText))
                found.push(rule.cssText);
    for (const entry of performance.getEntriesByType('resource'))
        found.push('loaded ' + entry.name);
    return found;
})())"_s;

} // namespace

// Every test function, and every data row of one, runs between its own init() and cleanup(), so no
// page or size carries over.
class TestPages : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        control = std::make_unique<BrowserControl>();
        // Only a starting size; pageFitsItsPlace() sets its own before loading.
        control->resize(800, 600);
        control->show();
    }
    void cleanup() { control.reset(); }

    void pageIsSelfContained_data();
    void pageIsSelfContained();
    void pageFitsItsPlace_data();
    void pageFitsItsPlace();
    void helpNamesTheProgramsCommands();

private:
    std::unique_ptr<BrowserControl> control;
};

void TestPages::pageIsSelfContained_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    // A web page in spite of its extension: it must load, carry a title and declare its charset
    // like the others.
    QTest::newRow("exchange") << u"Obmennik.dat"_s << u"Обмен валют — Радиоприёмник ARVEL"_s;
    QTest::newRow("programs") << u"Мои программы.htm"_s << u"Мои программы — Радиоприёмник ARVEL"_s;
    QTest::newRow("help") << u"Справка.htm"_s << u"Справка — Радиоприёмник ARVEL"_s;
    QTest::newRow("info") << u"info.htm"_s << u"Радиоприёмник ARVEL"_s;
}

void TestPages::pageIsSelfContained()
{
    QFETCH(QString, name);
    QFETCH(QString, title);
    QFile file(pagePath(name));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    // Read as raw bytes, so that the decoder below, and not the file reading, judges the encoding.
    const QByteArray bytes = file.readAll();
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    // Must stay after the assignment to text: the decoder converts only when its result is turned
    // into a string, and has no error to report before that.
    QVERIFY(!utf8.hasError());
    QVERIFY(text.contains(u"<meta charset=\"utf-8\">"_s));

    QVERIFY(navigateAndWait(*control, file.fileName()));
    QCOMPARE(control->title(), title);
    // The check above only finds the declaration in the text; this asks which encoding the browser
    // really used.
    QCOMPARE(evalInPage(*control, u"document.characterSet"_s).toString(), u"UTF-8"_s);
    // Compared with an empty list, so a failure involves the references themselves. Links within
    // the page, starting with "#", are not collected.
    QCOMPARE(evalInPage(*control, kOutsideReferences).toStringList(), QStringList());
}

void TestPages::pageFitsItsPlace_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QSize>("place");
    // The panel above the list.
    QTest::newRow("info") << QUrl::fromLocalFile(pagePath(u"info.htm"_s)).toString() +
                                 u"?ABCDEFGHIJ"_s
                          << QSize(625, 166);
    // The page window's client area under a usual dialog frame.
    QTest::newRow("exchange") << pagePath(u"Obmennik.dat"_s) << QSize(626, 216);
}

void TestPages::pageFitsItsPlace()
{
    QFETCH(QString, address);
    QFETCH(QSize, place);
    // Resized before loading, so the page is laid out at its final size from the start.
    control->resize(place);
    QVERIFY(navigateAndWait(*control, address));
    // The root element's scroll size is at least the viewport's, so a fitting page reports exactly
    // the place's size; 627 in a place 626 wide would mean overflow.
    const QVariantList size = evalInPage(*control, u"[document.documentElement.scrollWidth, "
                                                   "document.documentElement.scrollHeight]"_s)
                                  .toList();
    // A script that fails yields an empty list; stopping here keeps the at() calls below in range.
    QCOMPARE(size.size(), 2);
    QVERIFY2(size.at(0).toInt() <= place.width(), qPrintable(size.at(0).toString()));
    QVERIFY2(size.at(1).toInt() <= place.height(), qPrintable(size.at(1).toString()));
}

void TestPages::helpNamesTheProgramsCommands()
{
    QVERIFY(navigateAndWait(*control, pagePath(u"Справка.htm"_s)));
    // innerText holds the text as rendered, so a caption present only in hidden markup does not
    // count.
    const QString text = evalInPage(*control, u"document.body.innerText"_s).toString();
    // Matched as exact, case-sensitive substrings: a caption reworded in the program has to be
    // changed both in the help page and here.
    for (const QString &caption :
         {u"Радиостанции"_s, u"Избранное"_s, u"Добавить в \"Избранное\""_s, u"Удалить из раздела"_s,
          u"Повторить подключение"_s, u"Скрыть / Показать"_s, u"Выход"_s, u"Закрыть программу?"_s,
          u"Arvel.ini"_s, u"Радиоприёмник ARVEL.lnk"_s, u"Ctrl+Shift+C"_s, u"F1"_s, u"F6"_s,
          u"Enter"_s, u"Page Up"_s, u"Home"_s, u"End"_s})
        QVERIFY2(text.contains(caption), qPrintable(caption));
}

ARVEL_WEB_TEST_MAIN(TestPages)
#include "test_pages.moc"
