// The information panel: attaching to the main window's control, writing
// pages into it, and the hooks that keep it from acting like a browser.

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>

#include <memory>

#include "platform/BrowserControl.h"
#include "support/WebTestSupport.h"
#include "ui/web/clsBrowser.h"

using namespace Qt::StringLiterals;
using namespace arvel;
using arvel::test::documentText;
using arvel::test::navigateAndWait;

namespace {

// The text as shown, line breaks as new lines.
QString shownText(const BrowserControl &control)
{
    return documentText(control).replace(QChar(0x2028), u'\n').trimmed();
}

} // namespace

class TestClsBrowser : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup()
    {
        panel.reset();
        infoPanel = clsBrowser();
    }

    void introductionPageIsTheLiteral();
    void startUpLeavesTheIntroductionPageHooked();
    void introductionPageFitsThePanel();
    void writeReplacesTheContent_data();
    void writeReplacesTheContent();
    void hooksSurviveEveryWrite();
    void writeAfterNavigationReplacesTheRemotePage();
    void hookedKeysScrollNothing();
    void withoutAControlNothingFails();
    void laterWriteLandsInTheAttachedControl();

private:
    // What Main does with the main window's control: its own steps.
    void startUp();

    std::unique_ptr<BrowserControl> panel;
    clsBrowser infoPanel; // the program's, as Main uses it
};

void TestClsBrowser::init()
{
    panel = std::make_unique<BrowserControl>();
    panel->setGeometry(4, 0, 625, 166);
    panel->show();
}

void TestClsBrowser::startUp()
{
    prepareInformationPanel(infoPanel, panel.get());
}

void TestClsBrowser::introductionPageIsTheLiteral()
{
    const QString page = IntroductionPage();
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
    QCOMPARE(shownText(*panel), u"Радиоприёмник\nARVEL\nМузыка на любой вкус!"_s);
    const test::DocumentEventEffects effects = test::tryDocumentEvents(*panel);
    QVERIFY(!effects.menu);
    QVERIFY(!effects.selection);
    QVERIFY(!effects.key);
}

void TestClsBrowser::introductionPageFitsThePanel()
{
    startUp();
    const QSizeF size = panel->localDocument()->size();
    QVERIFY2(size.width() <= 625, qPrintable(QString::number(size.width())));
    QVERIFY2(size.height() <= 166, qPrintable(QString::number(size.height())));
    // No body margin and no scroll bars; the heavy face of "Arial Black".
    QCOMPARE(panel->localDocument()->documentMargin(), 0.0);
    QCOMPARE(panel->localView()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QTextCursor cursor(panel->localDocument()->find(u"ARVEL"_s));
    QVERIFY(!cursor.isNull());
    QCOMPARE(cursor.charFormat().fontWeight(), int(QFont::Black));
}

void TestClsBrowser::writeReplacesTheContent_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("body");
    QTest::newRow("empty string") << QString() << QString();
    QTest::newRow("empty page") << u"<html><body></body></html>"_s << QString();
    QTest::newRow("text") << u"<p>Станция подключается</p>"_s << u"Станция подключается"_s;
}

void TestClsBrowser::writeReplacesTheContent()
{
    QFETCH(QString, html);
    QFETCH(QString, body);
    startUp();
    infoPanel.WriteBrowser(html);
    QCOMPARE(shownText(*panel), body);
}

void TestClsBrowser::hooksSurviveEveryWrite()
{
    startUp();
    for (const QString &html :
         {u"<p>один два три четыре пять</p>"_s, QString(), IntroductionPage()}) {
        infoPanel.WriteBrowser(html);
        const test::DocumentEventEffects effects = test::tryDocumentEvents(*panel);
        QVERIFY(!effects.menu && !effects.selection && !effects.key);
    }
}

void TestClsBrowser::writeAfterNavigationReplacesTheRemotePage()
{
    startUp();
    // Playback navigates the control directly; that document gets no hooks
    // and offers its context menu.
    QVERIFY(navigateAndWait(*panel, u"<html><head><title>Информация</title></head>"
                                    "<body>страница сайта с текстом</body></html>"_s));
    const test::DocumentEventEffects effects = test::tryDocumentEvents(*panel);
    QVERIFY(effects.menu && effects.selection && effects.key);

    infoPanel.WriteBrowser(IntroductionPage());
    QCOMPARE(shownText(*panel), u"Радиоприёмник\nARVEL\nМузыка на любой вкус!"_s);
    QCOMPARE(panel->title(), QString());
}

void TestClsBrowser::hookedKeysScrollNothing()
{
    // Page Down would scroll an unhooked page: the hooked one stays put.
    startUp();
    QTextBrowser *view = panel->localView();
    infoPanel.WriteBrowser(u"<p>"_s + u"строка<br>"_s.repeated(60) + u"</p>"_s);
    view->setFocus();
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(view, Qt::Key_PageDown);
    QCOMPARE(view->verticalScrollBar()->value(), 0);
    QVERIFY(navigateAndWait(*panel, u"<p>"_s + u"строка<br>"_s.repeated(60) + u"</p>"_s));
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(view, Qt::Key_PageDown);
    QVERIFY(view->verticalScrollBar()->value() > 0);
}

void TestClsBrowser::withoutAControlNothingFails()
{
    // Every step fails and is skipped: the calls return.
    clsBrowser detached;
    detached.WriteBrowser(u"<p>x</p>"_s);
    detached.Attach(nullptr);
    detached.WriteBrowser(u"<p>x</p>"_s);
    detached.mDoc_onkeydown();
    QCOMPARE(detached.mDoc_oncontextmenu(), false);
    QCOMPARE(detached.mDoc_onselectstart(), false);

    // Attached, it writes; a control that goes away after Attach is no
    // longer written to.
    detached.Attach(panel.get());
    detached.WriteBrowser(u"<p>записано</p>"_s);
    QCOMPARE(shownText(*panel), u"записано"_s);
    panel.reset();
    detached.WriteBrowser(u"<p>x</p>"_s);
    detached.mDoc_onkeydown();
}

void TestClsBrowser::laterWriteLandsInTheAttachedControl()
{
    // A later write through the program's panel lands in the control
    // attached at start-up, whose document still refuses the events.
    startUp();
    infoPanel.WriteBrowser(u"<p>второй вызов, другой текст</p>"_s);
    QCOMPARE(shownText(*panel), u"второй вызов, другой текст"_s);
    const test::DocumentEventEffects effects = test::tryDocumentEvents(*panel);
    QVERIFY(!effects.menu && !effects.selection && !effects.key);
}

ARVEL_WEB_TEST_MAIN(TestClsBrowser)
#include "test_clsbrowser.moc"
