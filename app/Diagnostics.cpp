/*
 * Decides what becomes of Qt's messages by exchanging the one message handler of the process.
 * silenceQtOutput installs a handler that drops them; watchForMissingDisplay lays displayWatch
 * over whatever handler is in place, and windowSystemReached puts that one back. Silencing
 * therefore has to come before watching: done later, it would replace the watch itself.
 */
#include "app/Diagnostics.h"

#include <QLoggingCategory>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

#include "model/state/DeveloperOutput.h"

using namespace Qt::StringLiterals;

namespace arvel {

namespace {

void dropMessage(QtMsgType, const QMessageLogContext &, const QString &) {}

// The handler that displayWatch covers, set only between the two watch calls. Calling
// windowSystemReached without the watch would pass null and bring back Qt's default output.
QtMessageHandler outerHandler = nullptr;

void displayWatch(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type != QtFatalMsg) {
        if (outerHandler)
            outerHandler(type, context, text);
        return;
    }
    // Passed on as critical, not fatal: the ending is done below, with status 1.
    if (developerOutput() && outerHandler)
        outerHandler(QtCriticalMsg, context, text);
    // Qt takes a Wayland session's own display when no platform is named.
    QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (platform.isEmpty() && qEnvironmentVariable("XDG_SESSION_TYPE") == u"wayland"_s)
        platform = u"wayland"_s;
    const QString line = missingDisplayMessage(platform, qEnvironmentVariable("DISPLAY"),
                                               qEnvironmentVariable("WAYLAND_DISPLAY")) +
                         u'\n';
    std::fputs(line.toLocal8Bit().constData(), stderr);
    // _Exit runs no exit handlers and need not flush streams, so the line is pushed out first.
    std::fflush(stderr);
    // Inside the application object's constructor: nothing may run after.
    std::_Exit(1);
}

} // namespace

void silenceQtOutput()
{
    if (developerOutput())
        return;
    // The rules spare the work of formatting; the handler catches what a
    // user's own logging rules would still let through.
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
    qInstallMessageHandler(dropMessage);
}

void watchForMissingDisplay()
{
    outerHandler = qInstallMessageHandler(displayWatch);
}

void windowSystemReached()
{
    qInstallMessageHandler(outerHandler);
    outerHandler = nullptr;
}

QString missingDisplayMessage(const QString &platform, const QString &display,
                              const QString &waylandDisplay)
{
    // Drops the platform's parameters: "xcb:x" becomes "xcb". An empty name falls through to the
    // DISPLAY messages, and "wayland-egl" counts as Wayland by its beginning.
    const QString name = platform.section(u':', 0, 0);
    const QString start = u"Arvel: не удалось открыть окно: "_s;
    if (!name.isEmpty() && name != u"xcb"_s && !name.startsWith(u"wayland"_s))
        return start + u"оконная система «%1» недоступна (QT_QPA_PLATFORM)."_s.arg(name);
    if (name.startsWith(u"wayland"_s)) {
        if (waylandDisplay.isEmpty())
            return start + u"не задан дисплей Wayland (переменная WAYLAND_DISPLAY пуста)."_s;
        return start +
               u"нет связи с дисплеем Wayland «%1» (WAYLAND_DISPLAY)."_s.arg(waylandDisplay);
    }
    if (display.isEmpty())
        return start +
               u"не задан дисплей (переменная DISPLAY пуста): программе нужен графический сеанс."_s;
    return start + u"нет связи с дисплеем «%1» (DISPLAY)."_s.arg(display);
}

} // namespace arvel
