/*
 * Brings the running window forward for a second launch, or passes that launch's first address to
 * the running program over D-Bus.
 */
#include "ui/desktop/SecondLaunch.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include "model/state/Errors.h"
#include "model/state/State.h"
#include "platform/MprisService.h"
#include "platform/TrayIcon.h"
#include "ui/desktop/MprisBridge.h"
#include "ui/desktop/Tray.h"
#include "ui/mainwindow/frmForma.h"

using namespace Qt::StringLiterals;

namespace arvel {

void showForSecondLaunch(frmForma &forma)
{
    ignoreFailure([&forma] {
        if (FormShown == kFalse) {
            // The tray's path also sets FormShown before showing the window, so the flag and the
            // window's visibility stay in step.
            forma.tray().TrayEvent(TrayIcon::kLeftButtonDoubleClick);
            return;
        }
        forma.raise();
        forma.activateWindow();
    });
}

bool handOverToRunning(const QStringList &addresses, const QDBusConnection &bus)
{
    if (addresses.isEmpty() || !bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        mprisBusName(), QString::fromLatin1(MprisService::kObjectPath),
        u"org.mpris.MediaPlayer2.Player"_s, u"OpenUri"_s);
    call << addresses.first();
    // A running program answers at once; one that hangs must not hold this one.
    constexpr int kAnswerMs = 3000;
    // An error reply or a timeout comes back as an ErrorMessage, so both return false.
    return bus.call(call, QDBus::Block, kAnswerMs).type() == QDBusMessage::ReplyMessage;
}

} // namespace arvel
