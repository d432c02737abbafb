#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

class QSocketNotifier;

namespace arvel {

// What the user chose in a run survives however the run ends. The settings
// are written a moment after each change they hold, and at once when the
// session ends the program (SIGTERM, SIGHUP, SIGINT: a logout, a shutdown, a
// closed terminal) or the program is ended from below it (the display going
// away makes the window system end the process). One at a time.
class SessionEnd : public QObject {
    Q_OBJECT

public:
    // save writes what is not written yet (at most once a delay after a
    // change, and when the process ends under the program); finish ends the
    // run as a close without the question does: writes the settings and ends
    // every event loop. Neither may throw.
    SessionEnd(std::function<void()> save, std::function<void()> finish, QObject *parent = nullptr);
    ~SessionEnd() override;
    SessionEnd(const SessionEnd &) = delete;
    SessionEnd &operator=(const SessionEnd &) = delete;

    // True once a signal has ended the run: the event loop is told to end,
    // and one not yet running must not start.
    bool ended() const { return ended_; }

    // How long after a change the settings are written.
    static constexpr int kWriteDelayMs = 1000;

private:
    void changed();
    void signalled();
    static void atExit();

    std::function<void()> save_;
    std::function<void()> finish_;
    QTimer delay_;
    QSocketNotifier *notifier_ = nullptr;
    bool ended_ = false;
};

} // namespace arvel
