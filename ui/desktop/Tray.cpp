#include "ui/desktop/Tray.h"

#include <QCursor>
#include <QMenu>

#include "model/state/Errors.h"
#include "model/state/ProgramName.h"
#include "model/state/State.h"
#include "ui/desktop/ProgramIcon.h"
#include "ui/mainwindow/frmForma.h"

namespace arvel {

namespace {
constexpr qsizetype kTipLength = 63;
} // namespace

Tray::Tray(frmForma &forma) : forma_(forma) {}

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

void Tray::TrayAdd(const QString &text)
{
    TrayData_.add(programIcon(), trayTipText(text), forma_.pMenu()->actions(), programName());
}

void Tray::TrayTip(const QString &text)
{
    // One step: the first error ends it, silently.
    ignoreFailure([&] { TrayData_.modify(trayTipText(text)); });
}

void Tray::TrayDelete()
{
    TrayData_.remove();
}

void Tray::TrayEvent(int message)
{
    // One step: the first error ends it, silently.
    ignoreFailure([this, message] {
        frmForma &forma = forma_;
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
