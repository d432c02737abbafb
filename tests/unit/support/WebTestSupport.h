#pragma once

// Helpers for tests that run the web engine (offscreen).

#include <QApplication>
#include <QContextMenuEvent>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QVariant>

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

// Runs a script in the web page the control shows, as its scripts see it.
inline QVariant evalInPage(const BrowserControl &control, const QString &script,
                           int timeoutMs = 5000)
{
    WebDocumentView *view = control.webView();
    if (!view)
        return {};
    auto result = std::make_shared<std::pair<bool, QVariant>>(false, QVariant());
    QEventLoop loop;
    QPointer<QEventLoop> guard(&loop);
    view->runScript(script, [result, guard](const QVariant &value) {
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

// The text of the local document the control shows.
inline QString documentText(const BrowserControl &control)
{
    return control.localDocument()->toPlainText();
}

// What a drag across the text, Ctrl+A and a right click did to the local
// document the control shows, as the user does them; true where they acted.
struct DocumentEventEffects {
    bool key = false;       // Ctrl+A selected the text
    bool menu = false;      // the right click opened a menu
    bool selection = false; // the drag selected some text
};

inline DocumentEventEffects tryDocumentEvents(BrowserControl &control)
{
    DocumentEventEffects effects;
    QTextBrowser *view = control.localView();
    QWidget *surface = view->viewport();
    const QPoint onText = view->cursorRect(QTextCursor(view->document())).center() + QPoint(4, 0);
    view->setTextCursor(QTextCursor(view->document()));
    QTest::mousePress(surface, Qt::LeftButton, {}, onText);
    for (int x = 0; x <= 240; x += 10) {
        QMouseEvent move(QEvent::MouseMove, onText + QPoint(x, 0),
                         surface->mapToGlobal(onText + QPoint(x, 0)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(surface, &move);
    }
    QTest::mouseRelease(surface, Qt::LeftButton, {}, onText + QPoint(240, 0));
    effects.selection = view->textCursor().hasSelection();

    view->setTextCursor(QTextCursor(view->document()));
    view->setFocus();
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    effects.key = view->textCursor().hasSelection();

    QTimer::singleShot(0, [&effects] {
        if (QWidget *popup = QApplication::activePopupWidget()) {
            effects.menu = qobject_cast<QMenu *>(popup) != nullptr;
            popup->close();
        }
    });
    QContextMenuEvent menu(QContextMenuEvent::Mouse, onText, surface->mapToGlobal(onText));
    QCoreApplication::sendEvent(surface, &menu);
    QCoreApplication::processEvents();
    return effects;
}

// A web server on 127.0.0.1 that answers every GET with one page and keeps
// the paths it was asked for.
class PageServer : public QObject {
public:
    explicit PageServer(QByteArray page) : page_(std::move(page))
    {
        server_.listen(QHostAddress::LocalHost);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server_.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
    }
    QStringList paths() const { return paths_; }

private:
    void answer(QTcpSocket *socket)
    {
        QByteArray &request = pending_[socket];
        request += socket->readAll();
        while (request.contains("\r\n\r\n")) {
            const qsizetype end = request.indexOf("\r\n\r\n") + 4;
            const QList<QByteArray> words = request.left(request.indexOf("\r\n")).split(' ');
            request.remove(0, end);
            if (words.size() >= 2)
                paths_ << QString::fromLatin1(words.at(1));
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                          "Content-Length: " +
                          QByteArray::number(page_.size()) + "\r\n\r\n" + page_);
        }
    }

    QTcpServer server_;
    QByteArray page_;
    QStringList paths_;
    QHash<QTcpSocket *, QByteArray> pending_;
};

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
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);                                \
        QApplication app(argc, argv);                                                              \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
