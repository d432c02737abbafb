#pragma once

#include <memory>

#include "model/settings/SettingsFile.h"
#include "model/state/SettingsLocation.h"
#include "platform/MessageBox.h"
#include "playback/Player.h"
#include "ui/web/clsBrowser.h"

namespace arvel {

class Tray;
class frmForma;

// What a run of the program may be given; the program uses the defaults,
// tests their own files, answers and sound output.
struct ProgramOptions {
    // Where "Arvel.ini" is read at start and written at the exit.
    SettingsLocation settings = settingsFileLocation();
    // Who answers the exit question.
    YesNoQuestion exitQuestion = askYesNo;
    PlayerSettings player;
};

// The running program's parts, made and connected here and nowhere else:
// the player, the main window with its player box and web panel, the
// information panel on that web panel, and the tray icon. The window is
// created hidden.
class Program {
public:
    explicit Program(ProgramOptions options = {});
    ~Program();
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    frmForma &window() const { return *window_; }
    Tray &tray() const { return *tray_; }
    clsBrowser &infoPanel() { return infoPanel_; }

private:
    ProgramOptions options_;
    // Declared in the order they are made; they go in the reverse one.
    std::unique_ptr<PlaybackController> player_;
    std::unique_ptr<frmForma> window_;
    std::unique_ptr<Tray> tray_;
    clsBrowser infoPanel_;
};

} // namespace arvel
