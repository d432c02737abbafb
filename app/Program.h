#pragma once

#include <QStringList>

#include <chrono>
#include <memory>

#include "app/VolumeStore.h"
#include "model/settings/SettingsFile.h"
#include "model/state/SettingsLocation.h"
#include "platform/MessageBox.h"
#include "platform/SessionBus.h"
#include "playback/Player.h"
#include "ui/web/clsBrowser.h"

namespace arvel {

class MprisBridge;
class RemoteDoor;
class SessionEnd;
class SingleInstance;
class Tray;
class frmForma;

// What a run of the program may be given; the program uses the defaults,
// tests their own files, answers and sound output.
struct ProgramOptions {
    // Where "Arvel.ini" is read at start and written at the exit.
    SettingsLocation settings = settingsFileLocation();
    // Where the volume of the last run is read, and each change written.
    SettingsLocation volume = locateSettings(QString::fromLatin1(kVolumeFileName));
    // Who answers the exit question.
    YesNoQuestion exitQuestion = askYesNo;
    PlayerSettings player;
    // When the session bus has gone away, how often it is looked for again.
    std::chrono::milliseconds busRetry = SessionBus::kRetry;
};

// The running program's parts, made and connected here and nowhere else:
// the player and its remembered volume, the main window with its player
// box and web panel, the information panel on that web panel, the tray
// icon, and the one door for commands from outside (the media keys, MPRIS,
// a second launch), and what keeps the settings when the run ends other
// than by a close. The window is created hidden.
class Program {
public:
    explicit Program(ProgramOptions options = {});
    ~Program();
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    frmForma &window() const { return *window_; }
    Tray &tray() const { return *tray_; }
    clsBrowser &infoPanel() { return infoPanel_; }
    PlaybackController &player() const { return *player_; }
    RemoteDoor &door() const { return *door_; }

    // What the desktop reaches once the window shows: the MPRIS2 object on
    // the bus (the session's, where there is one, and again on it after it
    // restarted), a second launch's request to show the window, and the
    // media library, loaded while the user looks at the window.
    void startDesktopServices(SingleInstance &instance);
    // The bus of startDesktopServices().
    SessionBus *bus() const { return bus_.get(); }
    // Plays the first station the command line named, once the loop runs.
    void openAtStart(const QStringList &addresses);

    // Ends the run now, whatever is open, writing the settings as a close
    // without the exit question does.
    void quit();
    // True once a signal ended the run (the settings are written): no event
    // loop may start any more.
    bool ended() const;

private:
    void saveSettings();

    ProgramOptions options_;
    // Declared in the order they are made; they go in the reverse one.
    std::unique_ptr<PlaybackController> player_;
    std::unique_ptr<RememberedVolume> volume_;
    std::unique_ptr<frmForma> window_;
    std::unique_ptr<Tray> tray_;
    clsBrowser infoPanel_;
    std::unique_ptr<RemoteDoor> door_;
    std::unique_ptr<MprisBridge> mpris_;
    std::unique_ptr<SessionBus> bus_;
    QByteArray saved_; // the settings' bytes as last written, or as read at start
    std::unique_ptr<SessionEnd> sessionEnd_;
};

} // namespace arvel
