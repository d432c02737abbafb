#include "app/Program.h"

#include <QCoreApplication>
#include <QTimer>

#include <chrono>

#include "app/SessionEnd.h"
#include "model/state/Errors.h"
#include "model/state/SafeFile.h"
#include "platform/SingleInstance.h"
#include "platform/TrayIcon.h"
#include "playback/MpvLibrary.h"
#include "ui/desktop/MprisBridge.h"
#include "ui/desktop/RemoteDoor.h"
#include "ui/desktop/SecondLaunch.h"
#include "ui/desktop/Tray.h"
#include "ui/mainwindow/SaveINI.h"
#include "ui/mainwindow/frmForma.h"

namespace arvel {

namespace {
// Long enough for the window to be drawn first.
constexpr std::chrono::milliseconds kPreloadDelay(300);
} // namespace

Program::Program(ProgramOptions options)
    : options_(std::move(options)), player_(makePlayer(options_.player)),
      volume_(std::make_unique<RememberedVolume>(*player_, options_.volume.readPath,
                                                 options_.volume.writePath)),
      window_(std::make_unique<frmForma>(*player_)), tray_(std::make_unique<Tray>(*window_)),
      door_(std::make_unique<RemoteDoor>(*player_, *window_, [this] { quit(); })),
      mpris_(std::make_unique<MprisBridge>(*player_, *window_, *door_))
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
    door_->bindMediaKeys(window);
    // A run that ends without the close (a logout, the display gone) keeps
    // its choices too; each one is written a moment after it is made.
    saved_ = settingsFileContent();
    sessionEnd_ = std::make_unique<SessionEnd>(
        [this] {
            saveSettings();
            volume_->save();
        },
        [this] { quit(); });
}

Program::~Program() = default;

void Program::startDesktopServices(SingleInstance &instance)
{
    bus_ = std::make_unique<SessionBus>(options_.busRetry);
    if (bus_->connection().isConnected())
        mpris_->registerOn(bus_->connection());
    // Media keys and panel widgets find the player again after a restart of the bus.
    QObject::connect(bus_.get(), &SessionBus::returned, &instance,
                     [this, &instance](const QDBusConnection &bus) {
                         instance.rejoin(bus);
                         mpris_->registerOn(bus);
                     });
    QObject::connect(&instance, &SingleInstance::raiseRequested, door_.get(),
                     [this] { door_->send(RemoteDoor::Command::Raise); });
    // Opened as an address from the bus is.
    QObject::connect(&instance, &SingleInstance::openRequested, door_.get(),
                     [this](const QString &address) { door_->open(address); });
    QTimer::singleShot(kPreloadDelay, [] { preloadMpv(); });
}

void Program::openAtStart(const QStringList &addresses)
{
    if (addresses.isEmpty())
        return;
    QTimer::singleShot(0, door_.get(),
                       [this, address = addresses.first()] { door_->open(address); });
}

void Program::quit()
{
    writeSettingsAtExit(*tray_, options_.settings.writePath);
    // Every event loop ends, the open question's or menu's too, unanswered;
    // not quit(), which may close the windows first, and closing this one can ask.
    QCoreApplication::exit(0);
}

bool Program::ended() const
{
    return sessionEnd_->ended();
}

void Program::saveSettings()
{
    ignoreFailure([this] {
        const QByteArray content = settingsFileContent();
        if (content == saved_)
            return;
        const QString &path = options_.settings.writePath;
        if (makeFolderOf(path) && replaceFile(path, content))
            saved_ = content;
    });
}

} // namespace arvel
