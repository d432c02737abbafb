// Memory of the web engine as the program uses it: prints the proportional
// set size (PSS) of this process and its engine helpers for the panel alone,
// with the page window open, after it closed, and after many plays. Prints
// figures; it fails only when a second view brings a renderer of its own.
//
//   build/bench/browser_memory_bench      (offscreen unless QT_QPA_PLATFORM says otherwise)

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QUrl>

#include <cstdio>

#include <memory>
#include <unistd.h>

#include "platform/BrowserControl.h"
#include "support/WebTestSupport.h"
#include "ui/web/clsBrowser.h"

using namespace Qt::StringLiterals;
using namespace arvel;
using arvel::test::navigateAndWait;

namespace {

// PSS shares the engine's library pages among all processes that map them,
// other programs' included; the private part (USS) is ours alone.
struct ProcessTree {
    int processes = 0;
    qint64 pssKb = 0;
    qint64 privateKb = 0;
};

void addRollup(qint64 pid, ProcessTree &tree)
{
    QFile rollup(u"/proc/%1/smaps_rollup"_s.arg(pid));
    if (!rollup.open(QIODevice::ReadOnly))
        return;
    for (const QByteArray &line : rollup.readAll().split('\n')) {
        const qint64 kb = line.mid(line.indexOf(':') + 1).trimmed().split(' ').first().toLongLong();
        if (line.startsWith("Pss:"))
            tree.pssKb += kb;
        else if (line.startsWith("Private_Clean:") || line.startsWith("Private_Dirty:"))
            tree.privateKb += kb;
    }
}

void addTree(qint64 pid, ProcessTree &tree)
{
    ++tree.processes;
    addRollup(pid, tree);
    const QDir tasks(u"/proc/%1/task"_s.arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(tasks.absoluteFilePath(task + u"/children"_s));
        if (!children.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &child : children.readAll().split(' '))
            if (!child.trimmed().isEmpty())
                addTree(child.trimmed().toLongLong(), tree);
    }
}

// Measured after the engine has settled.
ProcessTree measure(const char *what)
{
    QTest::qWait(1500);
    ProcessTree tree;
    addTree(getpid(), tree);
    std::printf("%-36s %4lld MB PSS, %4lld MB private, %d processes\n", what, tree.pssKb / 1024,
                tree.privateKb / 1024, tree.processes);
    std::fflush(stdout);
    return tree;
}

QString pagesFolder()
{
    return QFileInfo(QString::fromUtf8(__FILE__)).dir().absoluteFilePath(u"../resources/pages"_s);
}

QString infoPageAddress(int play)
{
    const QString page = QDir(pagesFolder()).absoluteFilePath(u"info.htm"_s);
    return QUrl::fromLocalFile(page).toString() + u"?TOKEN%1"_s.arg(play, 5, 10, QChar(u'0'));
}

int run()
{
    if (!QFile::exists(u"/proc/self/smaps_rollup"_s)) {
        std::printf("no /proc/<pid>/smaps_rollup here\n");
        return 0;
    }
    measure("before any browser");

    auto panel = std::make_unique<BrowserControl>();
    std::printf("engine flags: %s\n", qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").constData());
    panel->resize(625, 166);
    panel->show();
    panel->Navigate(u"<html><body></body></html>"_s);
    clsBrowser infoPanel;
    infoPanel.Attach(panel.get());
    infoPanel.WriteBrowser(IntroductionPage());
    const ProcessTree alone = measure("panel with the introduction page");

    int status = 0;
    {
        auto window = std::make_unique<BrowserControl>();
        window->resize(1024, 700);
        window->show();
        if (!navigateAndWait(*window, QDir(pagesFolder()).absoluteFilePath(u"Справка.htm"_s))) {
            std::printf("the help page did not load\n");
            return 1;
        }
        const ProcessTree both = measure("and the page window with the help");
        // One renderer for all views: the second view adds no process.
        if (both.processes != alone.processes) {
            std::printf("the second view added %d processes\n", both.processes - alone.processes);
            status = 1;
        }
    }
    measure("page window closed");

    for (int play = 0; play < 200; ++play) {
        if (!navigateAndWait(*panel, infoPageAddress(play))) {
            std::printf("play %d: the information page did not load\n", play);
            return 1;
        }
    }
    measure("after 200 plays (info page loads)");
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    arvel::test::allowWebEngineAsRoot();
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    QApplication app(argc, argv);
    return run();
}
