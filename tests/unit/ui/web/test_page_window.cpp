// The page window: which page each mode opens, its size and state, its
// caption, and that it lives (with its browser) only while it is open.

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>

#include "model/state/State.h"
#include "platform/BrowserControl.h"
#include "support/WebTestSupport.h"
#include "ui/web/frmObmennik.h"

using namespace Qt::StringLiterals;
using namespace arvel;
using arvel::test::documentText;
using arvel::test::waitUntil;

namespace {

const QStringList kPageNames = {u"Obmennik.dat"_s, u"Мои программы.htm"_s, u"Справка.htm"_s};

// Puts pages where the window looks for them (the test's program folder)
// and takes them away again.
class PagesInProgramFolder {
public:
    PagesInProgramFolder() = default;
    PagesInProgramFolder(const PagesInProgramFolder &) = delete;
    PagesInProgramFolder &operator=(const PagesInProgramFolder &) = delete;
    ~PagesInProgramFolder()
    {
        for (const QString &path : written_)
            QFile::remove(path);
    }

    bool copyShippedPages()
    {
        const QDir source(test::sourcePagesFolder());
        for (const QString &name : kPageNames)
            if (!write(name, readAll(source.absoluteFilePath(name))))
                return false;
        return true;
    }

    bool write(const QString &name, const QByteArray &content)
    {
        const QString path = QCoreApplication::applicationDirPath() + u'/' + name;
        QFile::remove(path);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return false;
        written_ << path;
        return true;
    }

private:
    static QByteArray readAll(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QStringList written_;
};

QString titleOf(const QString &name)
{
    QFile file(QDir(test::sourcePagesFolder()).absoluteFilePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression title(u"<title>(.*)</title>"_s);
    return title.match(QString::fromUtf8(file.readAll())).captured(1);
}

frmObmennik *openPageWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<frmObmennik *>(widget); window && window->isVisible())
            return window;
    return nullptr;
}

// Opens the page window for a page mode as the menu commands do and runs the
// check once it is shown; the window is then closed as the user would. The
// window yields while it loads, so the check waits for it to show instead
// of blocking.
void whileOpen(QWidget *owner, int mode, const std::function<void(frmObmennik &)> &check)
{
    bool checked = false;
    QTimer poll;
    QDeadlineTimer deadline(20000);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        frmObmennik *window = openPageWindow();
        if (!window && !deadline.hasExpired())
            return;
        poll.stop();
        if (window) {
            check(*window);
            checked = true;
            window->close();
        }
    });
    poll.start(20);
    showPageWindow(owner, mode);
    QVERIFY2(checked, "the page window did not open");
}

} // namespace

class TestPageWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        owner.resize(632, 448);
        owner.show();
    }

    void pageFilePath_data();
    void pageFilePath();
    void windowShowsThePageOfItsMode_data();
    void windowShowsThePageOfItsMode();
    void captionFollowsEveryTitle();
    void escapeClosesTheWindowFromInsideThePage_data();
    void escapeClosesTheWindowFromInsideThePage();
    void missingPageStillOpensTheWindow();

private:
    QWidget owner;
};

void TestPageWindow::pageFilePath_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("name");
    QTest::newRow("exchange") << 0 << u"/Obmennik.dat"_s;
    QTest::newRow("programs") << 1 << u"/Мои программы.htm"_s;
    QTest::newRow("help") << 2 << u"/Справка.htm"_s;
}

void TestPageWindow::pageFilePath()
{
    QFETCH(int, mode);
    QFETCH(QString, name);
    QCOMPARE(arvel::pageFilePath(mode), QCoreApplication::applicationDirPath() + name);
}

void TestPageWindow::windowShowsThePageOfItsMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("exchange, design size") << 0;
    QTest::newRow("programs, work area") << 1;
    QTest::newRow("help, work area") << 2;
}

void TestPageWindow::windowShowsThePageOfItsMode()
{
    QFETCH(int, mode);
    PagesInProgramFolder pages;
    QVERIFY(pages.copyShippedPages());
    const QString title = titleOf(kPageNames.at(mode));
    QVERIFY(!title.isEmpty());

    // The window shows the page it was opened for, whatever PageMode says meanwhile.
    const int other = (mode + 1) % 3;
    PageMode = other;
    QPointer<BrowserControl> browser;
    whileOpen(&owner, mode, [&](frmObmennik &window) {
        browser = window.Browser();
        QVERIFY(window.isModal());
        QVERIFY(!owner.isEnabled() || QApplication::activeModalWidget() == &window);
        QVERIFY2(waitUntil([&] { return window.windowTitle() == title; }, 10000),
                 qPrintable(window.windowTitle() + u" / "_s + browser->url().toString()));
        QCOMPARE(browser->url(), QUrl::fromLocalFile(arvel::pageFilePath(mode)));
        // The .dat page too is shown as a page, not as text.
        QVERIFY(!documentText(*browser).contains(u"<h1"_s));
        QVERIFY(!documentText(*browser).isEmpty());
        if (mode == 0) {
            QVERIFY(!window.isMaximized());
            QCOMPARE(window.frameGeometry().size(), QSize(632, 243));
            QCOMPARE(window.minimumSize(), window.maximumSize());
            QCOMPARE(browser->geometry(), QRect(0, 0, 633, 241));
        } else {
            // The whole work area, as a maximised window, with a fixed
            // border: nothing for a window manager to restore or maximise.
            QVERIFY(!window.isMaximized());
            QCOMPARE(window.frameGeometry(), window.screen()->availableGeometry());
            QCOMPARE(window.minimumSize(), window.maximumSize());
            QVERIFY(window.width() > 633);
            QCOMPARE(browser->geometry(), window.rect());
        }
    });
    // Closing unloads the window and its browser.
    QVERIFY(waitUntil([&] { return browser.isNull(); }, 2000));
    QVERIFY(!openPageWindow());
    QCOMPARE(PageMode, other);
}

void TestPageWindow::captionFollowsEveryTitle()
{
    PagesInProgramFolder pages;
    QVERIFY(pages.write(u"Справка.htm"_s,
                        "<html><head><meta charset='utf-8'><title>Первый</title></head><body>"
                        "</body></html>"));
    whileOpen(&owner, 2, [&](frmObmennik &window) {
        QVERIFY(waitUntil([&] { return window.windowTitle() == u"Первый"_s; }, 10000));
        window.Browser()->writeDocument(u"<title>Второй</title>"_s);
        QCOMPARE(window.windowTitle(), u"Второй"_s);
        window.Browser()->Navigate(u"<title>Третий</title>"_s);
        QVERIFY(waitUntil([&] { return window.windowTitle() == u"Третий"_s; }, 10000));
    });
}

void TestPageWindow::escapeClosesTheWindowFromInsideThePage_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("exchange") << 0;
    QTest::newRow("help") << 2;
}

void TestPageWindow::escapeClosesTheWindowFromInsideThePage()
{
    QFETCH(int, mode);
    PagesInProgramFolder pages;
    QVERIFY(pages.copyShippedPages());
    QPointer<frmObmennik> opened;
    whileOpen(&owner, mode, [&](frmObmennik &window) {
        opened = &window;
        QVERIFY(waitUntil([&] { return window.Browser()->hasDocument(); }, 10000));
        QWidget *view = window.Browser()->localView();
        view->setFocus();
        QTest::keyClick(view, Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return opened.isNull() || !opened->isVisible(); }, 2000));
    });
}

void TestPageWindow::missingPageStillOpensTheWindow()
{
    // Nothing of the program's own: the control shows its error page.
    QFile::remove(arvel::pageFilePath(1));
    whileOpen(&owner, 1, [&](frmObmennik &window) {
        QVERIFY(waitUntil([&] { return window.Browser()->hasDocument(); }, 10000));
        const QWidgetList windows = QApplication::topLevelWidgets();
        QCOMPARE(std::count_if(windows.begin(), windows.end(),
                               [](QWidget *w) { return w->isVisible(); }),
                 2); // the owner and the page window, no message
    });
}

ARVEL_WEB_TEST_MAIN(TestPageWindow)
#include "test_page_window.moc"
