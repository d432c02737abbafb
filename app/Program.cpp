#include "app/Program.h"

#include "platform/TrayIcon.h"
#include "ui/desktop/Tray.h"
#include "ui/mainwindow/SaveINI.h"
#include "ui/mainwindow/frmForma.h"

namespace arvel {

Program::Program(ProgramOptions options)
    : options_(std::move(options)), player_(makePlayer(options_.player)),
      window_(std::make_unique<frmForma>(*player_)), tray_(std::make_unique<Tray>(*window_))
{
    frmForma &window = *window_;
    Tray &tray = *tray_;
    window.useTray(tray);
    // The icon's notifications reach the window as picIcon's mouse moves.
    QObject::connect(&tray.TrayData(), &TrayIcon::mouseMessage, &window,
                     &frmForma::picIcon_MouseMove);
    window.setClosingCheck([this] {
        return SaveINI(*window_, *tray_, options_.settings.writePath, options_.exitQuestion);
    });
}

Program::~Program() = default;

} // namespace arvel
