// Opening addresses with the desktop: what reaches the handler, and how the
// desktop is given it.

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QTest>

#include "model/state/Errors.h"
#include "platform/ShellOpen.h"
#include "ui/web/OpenURL.h"

using namespace Qt::StringLiterals;
using namespace arvel;

// Stands for the user's browser: the desktop hands it the opened addresses.
class UrlReceiver : public QObject {
    Q_OBJECT

public:
    // Kept in order of arrival; desktopOpensTheAddress compares the whole list, so both order and
    // count matter.
    QList<QUrl> opened;

public slots:
    // Has to stay a slot with this name: QDesktopServices finds it through the meta-object by the
    // string given to setUrlHandler.
    void open(const QUrl &url) { opened << url; }
};

// Three levels are checked apart: OpenURL with a handler passed in, the URL shellOpenUrl returns
// for an address, and OpenURL without a handler, where QDesktopServices delivers to a UrlReceiver.
class TestOpenUrl : public QObject {
    Q_OBJECT

private slots:
    void addressReachesTheHandlerUnchanged_data();
    void addressReachesTheHandlerUnchanged();
    void failingHandlerIsIgnored_data();
    void failingHandlerIsIgnored();
    void desktopGetsTheAddress_data();
    void desktopGetsTheAddress();
    void desktopOpensTheAddress();
};

void TestOpenUrl::addressReachesTheHandlerUnchanged_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("site") << u"https://arvel.example/"_s;
    // An empty address is not filtered out at this level: the handler must still be called once
    // with it.
    QTest::newRow("empty") << QString();
    QTest::newRow("cyrillic, spaces and quotes") << u"http://сайт.рф/a b?q=\"1\"&x='2'"_s;
    QTest::newRow("shell characters") << u"http://x.test/;rm -rf ~ $(id) `id` | &"_s;
    QTest::newRow("local file") << u"/tmp/Справка.htm"_s;
}

void TestOpenUrl::addressReachesTheHandlerUnchanged()
{
    QFETCH(QString, address);
    QStringList calls;
    OpenURL(address, [&](const QString &given) { calls << given; });
    // One list comparison covers both the text and the number of calls; no call or a second one
    // makes the lists differ.
    QCOMPARE(calls, QStringList{address});
}

void TestOpenUrl::failingHandlerIsIgnored_data()
{
    QTest::addColumn<bool>("runTimeError"); // else something that is no exception class
    QTest::newRow("a run-time error") << true;
    QTest::newRow("anything thrown") << false;
}

void TestOpenUrl::failingHandlerIsIgnored()
{
    QFETCH(bool, runTimeError);
    // A handler that fails is as good as one that worked: the address was
    // handed over once, and nothing comes back to the caller.
    int calls = 0;
    QVERIFY_THROWS_NO_EXCEPTION(OpenURL(u"https://arvel.example/"_s, [&](const QString &) {
        ++calls;
        if (runTimeError)
            raiseSubscriptOutOfRange();
        // An int does not derive from std::exception, so a catch for that class alone would let it
        // through to the caller.
        throw 1;
    }));
    QCOMPARE(calls, 1);
}

void TestOpenUrl::desktopGetsTheAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QUrl>("expected");
    const QString folder = QCoreApplication::applicationDirPath();
    QTest::newRow("empty") << QString() << QUrl();
    QTest::newRow("blank") << u"   "_s << QUrl();
    QTest::newRow("site") << u"https://arvel.example/page?a=1"_s
                          << QUrl(u"https://arvel.example/page?a=1"_s);
    QTest::newRow("bare host") << u"www.arvel.example"_s << QUrl(u"http://www.arvel.example"_s);
    QTest::newRow("mail") << u"mailto:arvel@example.test"_s << QUrl(u"mailto:arvel@example.test"_s);
    QTest::newRow("absolute path")
        << u"/tmp/Справка.htm"_s << QUrl::fromLocalFile(u"/tmp/Справка.htm"_s);
    // A bare file name is expected to resolve against the program's folder, where
    // desktopGetsTheAddress creates this file before asking.
    QTest::newRow("file in the program's folder")
        << u"test_openurl_page.htm"_s << QUrl::fromLocalFile(folder + u"/test_openurl_page.htm"_s);
}

void TestOpenUrl::desktopGetsTheAddress()
{
    QFETCH(QString, address);
    QFETCH(QUrl, expected);
    const QString page = QCoreApplication::applicationDirPath() + u"/test_openurl_page.htm"_s;
    QFile file(page);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const auto removePage = qScopeGuard([&] { QFile::remove(page); });
    QCOMPARE(shellOpenUrl(address), expected);
}

void TestOpenUrl::desktopOpensTheAddress()
{
    UrlReceiver browser;
    for (const QString &scheme : {u"https"_s, u"http"_s, u"file"_s})
        QDesktopServices::setUrlHandler(scheme, &browser, "open");
    // Handlers are registered for the whole process and point at the local receiver. The guard is
    // declared after it and so runs before it is destroyed, also when a check fails and returns
    // early.
    const auto unregister = qScopeGuard([] {
        for (const QString &scheme : {u"https"_s, u"http"_s, u"file"_s})
            QDesktopServices::unsetUrlHandler(scheme);
    });

    OpenURL(u"https://arvel.example/"_s);
    // Must open nothing: three calls are made, but the expected list holds two URLs.
    OpenURL(QString());
    OpenURL(u"/tmp/Справка.htm"_s);
    QCOMPARE(browser.opened, (QList<QUrl>{QUrl(u"https://arvel.example/"_s),
                                          QUrl::fromLocalFile(u"/tmp/Справка.htm"_s)}));
}

QTEST_MAIN(TestOpenUrl)
#include "test_openurl.moc"
