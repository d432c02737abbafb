#pragma once

// Helpers for tests that run the web engine (offscreen).

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTest>
#include <QTimer>
#include <QVariant>
#include <QWebEnginePage>

#include <memory>
#include <unistd.h>

#include "platform/BrowserControl.h"

namespace arvel::test {

// The engine's sandbox cannot run as root; users never run without it.
inline void allowWebEngineAsRoot()
{
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

// Runs a script in the page's own world, as the page's scripts see it.
inline QVariant evalInPage(QWebEnginePage *page, const QString &script, int timeoutMs = 5000)
{
    auto result = std::make_shared<std::pair<bool, QVariant>>(false, QVariant());
    QEventLoop loop;
    QPointer<QEventLoop> guard(&loop);
    page->runJavaScript(script, 0, [result, guard](const QVariant &value) {
        *result = {true, value};
        if (guard)
            guard->quit();
    });
    if (!result->first) {
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return result->second;
}

inline QVariant evalInPage(const BrowserControl &control, const QString &script)
{
    return evalInPage(control.page(), script);
}

// Like QTest::qWaitFor, but wakes on every event instead of polling: the
// engine's work arrives as a chain of small events, and sleeping between
// them makes a page load take seconds.
template <typename Predicate> bool waitUntil(Predicate predicate, int timeoutMs = 15000)
{
    QDeadlineTimer deadline(timeoutMs);
    QTimer wake;
    wake.start(50);
    while (!predicate()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // As QTest::qWaitFor: a view shown inside a nested loop loads only
        // once the engine's deferred deletions have run.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

inline bool waitForDocument(const BrowserControl &control, int timeoutMs = 15000)
{
    return waitUntil([&] { return control.hasDocument(); }, timeoutMs);
}

// Navigates and waits for the new document.
inline bool navigateAndWait(BrowserControl &control, const QString &address)
{
    control.Navigate(address);
    return waitForDocument(control);
}

// The program's pages in the source tree.
inline QString sourcePagesFolder()
{
    return QFileInfo(QString::fromUtf8(__FILE__))
        .dir()
        .absoluteFilePath(QStringLiteral("../../../resources/pages"));
}

} // namespace arvel::test

#define ARVEL_WEB_TEST_MAIN(TestClass)                                                             \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        arvel::test::allowWebEngineAsRoot();                                                       \
        QApplication app(argc, argv);                                                              \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
