#include "desktop/Tray.h"

#include <QCursor>
#include <QMenu>

#include <memory>

#include "app/Errors.h"
#include "app/State.h"
#include "desktop/ProgramIcon.h"
#include "mainwindow/frmForma.h"
#include "platform/TrayIcon.h"

namespace arvel {

namespace {
std::unique_ptr<TrayIcon> theTray;
constexpr qsizetype kTipLength = 63;
} // namespace

TrayIcon &TrayData()
{
    if (!theTray) {
        theTray = std::make_unique<TrayIcon>();
        // The icon's notifications reach the main window as picIcon's mouse moves.
        QObject::connect(theTray.get(), &TrayIcon::mouseMessage, theTray.get(),
                         [](int message) { Forma().picIcon_MouseMove(message); });
    }
    return *theTray;
}

bool trayAvailable()
{
    return TrayIcon::available();
}

QString trayTipText(const QString &text)
{
    QString tip = text.left(kTipLength);
    if (!tip.isEmpty() && tip.back().isHighSurrogate())
        tip.chop(1); // never half a character
    return tip;
}

void TrayAdd(const QString &text)
{
    TrayData().add(programIcon(), trayTipText(text));
}

void TrayTip(const QString &text)
{
    // One step: the first error ends it, silently.
    ignoreFailure([&] { TrayData().modify(trayTipText(text)); });
}

void TrayDelete()
{
    TrayData().remove();
}

void TrayEvent(int message)
{
    // One step: the first error ends it, silently.
    ignoreFailure([message] {
        frmForma &forma = Forma();
        if (message == TrayIcon::kRightButtonUp) {
            if (forma.isVisible()) {
                forma.raise();
                forma.activateWindow();
            }
            // Qt's popup closes by itself when the user clicks elsewhere, so
            // nothing has to be posted to the window after it.
            forma.pMenu()->exec(QCursor::pos());
        } else if (message == TrayIcon::kLeftButtonDoubleClick && FormShown == kFalse) {
            FormShown = kTrue;
            forma.show();
            forma.raise();
            forma.activateWindow();
        }
    });
}

} // namespace arvel
