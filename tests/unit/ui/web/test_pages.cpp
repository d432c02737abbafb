// The local pages the program ships: readable as UTF-8, self-contained, and
// sized for the place they are shown in.

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <memory>

#include "platform/BrowserControl.h"
#include "support/WebTestSupport.h"

using namespace Qt::StringLiterals;
using namespace arvel;
using arvel::test::documentText;
using arvel::test::navigateAndWait;
using arvel::test::sourcePagesFolder;

namespace {

QString pagePath(const QString &name)
{
    return QDir(sourcePagesFolder()).absoluteFilePath(name);
}

// What the page would pull in or run: anything but a move within the page.
const QRegularExpression
    kOutsideReferences(u"(?:src|href|action|srcset|background)\\s*=\\s*(?![\"\x27]?#)"
                       "|<(?:script|iframe|object|embed|link|base)\\b|url\\(|@import"
                       "|http-equiv\\s*=\\s*[\"\x27]?refresh"_s,
                       QRegularExpression::CaseInsensitiveOption);

// The families of every stretch of text the renderer shows.
QStringList fontsOfTheText(const QTextDocument &document)
{
    QStringList found;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().text().trimmed().isEmpty())
                continue;
            const QStringList families = it.fragment().charFormat().fontFamilies().toStringList();
            const QString first = families.value(0, u"(default)"_s);
            if (!found.contains(first))
                found << first;
        }
    return found;
}

} // namespace

class TestPages : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        control = std::make_unique<BrowserControl>();
        control->resize(800, 600);
        control->show();
    }
    void cleanup() { control.reset(); }

    void pageIsSelfContained_data();
    void pageIsSelfContained();
    void pageFitsItsPlace_data();
    void pageFitsItsPlace();
    void helpNamesTheProgramsCommands();
    void programsPageNamesTheBuildsVersion();

private:
    std::unique_ptr<BrowserControl> control;
};

void TestPages::pageIsSelfContained_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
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
    const QByteArray bytes = file.readAll();
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    QVERIFY(!utf8.hasError());
    QVERIFY(text.contains(u"<meta charset=\"utf-8\">"_s));

    const QRegularExpressionMatch outside = kOutsideReferences.match(text);
    QVERIFY2(!outside.hasMatch(), qPrintable(outside.captured()));

    QVERIFY(navigateAndWait(*control, file.fileName()));
    QCOMPARE(control->title(), title);
    QVERIFY(!documentText(*control).trimmed().isEmpty());
    // Every line in the page's own fonts: a property the renderer ignores
    // (the font shorthand) would leave the browser's serif.
    for (const QString &family : fontsOfTheText(*control->localDocument()))
        QVERIFY2(family == u"Liberation Sans"_s || family == u"Arial Black"_s ||
                     family == u"Arial"_s,
                 qPrintable(family));
}

void TestPages::programsPageNamesTheBuildsVersion()
{
    QFile file(pagePath(u"Мои программы.htm"_s));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QVERIFY(text.contains(u"версия @PROJECT_VERSION@"_s));
    QVERIFY(!QRegularExpression(u"версия\\s*\\d"_s).match(text).hasMatch());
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
    control->resize(place);
    QVERIFY(navigateAndWait(*control, address));
    const QSizeF size = control->localDocument()->size();
    QVERIFY2(size.width() <= place.width(), qPrintable(QString::number(size.width())));
    QVERIFY2(size.height() <= place.height(), qPrintable(QString::number(size.height())));
}

void TestPages::helpNamesTheProgramsCommands()
{
    QVERIFY(navigateAndWait(*control, pagePath(u"Справка.htm"_s)));
    const QString text = documentText(*control);
    for (const QString &caption :
         {u"Радиостанции"_s, u"Избранное"_s, u"Добавить в \"Избранное\""_s, u"Удалить из раздела"_s,
          u"Повторить подключение"_s, u"Скрыть / Показать"_s, u"Выход"_s, u"Закрыть программу?"_s,
          u"Arvel.ini"_s, u"Радиоприёмник ARVEL.lnk"_s, u"Ctrl+Shift+C"_s, u"F1"_s, u"F6"_s,
          u"Enter"_s, u"Page Up"_s, u"Home"_s, u"End"_s})
        QVERIFY2(text.contains(caption), qPrintable(caption));
}

ARVEL_WEB_TEST_MAIN(TestPages)
#include "test_pages.moc"
