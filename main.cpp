#include <QByteArray>
#include <QDBusConnection>
#include <QDir>
#include <QStringList>

#include <clocale>
#include <cstdio>

#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/Diagnostics.h"
#include "app/Main.h"
#include "app/Program.h"
#include "app/Translations.h"
#include "app/VolumeStore.h"
#include "model/state/BuildSettings.h"
#include "model/state/ProgramName.h"
#include "model/state/SettingsLocation.h"
#include "platform/Accessibility.h"
#include "platform/SingleInstance.h"
#include "ui/desktop/MprisBridge.h"
#include "ui/desktop/SecondLaunch.h"

using namespace Qt::StringLiterals;

namespace {
// The web panel shows two small static pages: software drawing serves them,
// and not loading the GL drivers saves about 50 MB and a tenth of a second
// at start. A user's own setting wins.
void preferSoftwareDrawing()
{
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", QByteArrayLiteral("software"));
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", QByteArrayLiteral("none"));
}

// The web engine's sandbox cannot work for root; it then runs without one,
// whether or not a web page is ever shown. An ordinary user keeps it.
bool withoutSandboxAsRoot()
{
    if (geteuid() != 0)
        return false;
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", QByteArrayLiteral("1"));
    return true;
}
// The media library allocates blocks of several megabytes per stream. The
// C library hands the first out as mappings, then raises its threshold to
// their size, so each later one comes from the heap and stays there when
// freed: 10 to 20 MB more from the first station change or reconnect on.
// A fixed threshold keeps them mappings, returned when the stream closes.
void keepLargeBlocksReturnable()
{
#if defined(__GLIBC__)
    if (!qEnvironmentVariable("GLIBC_TUNABLES").contains(u"mmap_threshold"))
        mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
}
} // namespace

int main(int argc, char **argv)
{
    keepLargeBlocksReturnable();
    // Answered on the terminal, with no display needed.
    if (const std::optional<int> status = arvel::answerFromTerminal(argc, argv))
        return *status;
    arvel::silenceQtOutput();
    preferSoftwareDrawing();
    const bool noSandbox = withoutSandboxAsRoot();
    // Asked by the web engine, which is loaded later, on the first web page.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    arvel::watchForMissingDisplay();
    arvel::Application app(argc, argv);
    arvel::windowSystemReached();
    // The window's class and the desktop entry, however the program is started.
    QApplication::setApplicationName(u"Arvel"_s);
    QGuiApplication::setDesktopFileName(arvel::AppId());
    arvel::loadQtTranslations(app);
    arvel::installAccessibility(arvel::programName());
    // The media library refuses to start under a non-C numeric locale.
    std::setlocale(LC_NUMERIC, "C");

    // A second launch shows the running program, hands it what to open, and
    // ends, touching nothing.
    // The lock in the user's runtime folder marks the running one, and on a
    // session bus the player's own name too.
    arvel::SingleInstance instance(arvel::AppId(), arvel::mprisBusName());
    const QStringList addresses =
        arvel::addressesToOpen(QCoreApplication::arguments(), QDir::currentPath());
    if (!instance.claim(addresses.value(0))) {
        if (!instance.handedOver())
            arvel::handOverToRunning(addresses, QDBusConnection::sessionBus());
        return 0;
    }
    // Only the one instance may: a write of another would be under way.
    arvel::removeSettingsLeftovers({arvel::kSettingsFileName, arvel::kVolumeFileName});
    if (noSandbox)
        std::fputs("Arvel: running as root, so the web engine runs without its sandbox\n", stderr);

    std::unique_ptr<arvel::Program> program = arvel::Main();
    program->startDesktopServices(instance);
    program->openAtStart(addresses);
    // A signal during start-up has ended the run already.
    const int status = program->ended() ? 0 : QApplication::exec();
    program.reset(); // widgets go before the application object
    return status;
}
