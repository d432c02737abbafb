#include "app/SessionEnd.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

#include "model/state/State.h"

namespace arvel {

namespace {

constexpr std::array kSignals{SIGTERM, SIGHUP, SIGINT};

// The handler only writes a byte; the event loop does the rest.
int signalPipe[2] = {-1, -1};
std::array<struct sigaction, kSignals.size()> previous{};
SessionEnd *current = nullptr;

extern "C" void onSignal(int number)
{
    const int saved = errno;
    const char byte = static_cast<char>(number);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

void restoreHandlers()
{
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &previous[i], nullptr);
}

} // namespace

SessionEnd::SessionEnd(std::function<void()> save, std::function<void()> finish, QObject *parent)
    : QObject(parent), save_(std::move(save)), finish_(std::move(finish))
{
    current = this;
    // The window system ends the process with exit() when the display goes
    // away; nothing else is left running then.
    static const bool registered = std::atexit(&SessionEnd::atExit) == 0;
    Q_UNUSED(registered);

    delay_.setSingleShot(true);
    delay_.setInterval(kWriteDelayMs);
    connect(&delay_, &QTimer::timeout, this, [this] { save_(); });
    onSettingsChanged([this] { changed(); });

    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SessionEnd::signalled);
    struct sigaction action {};
    action.sa_handler = &onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &action, &previous[i]);
}

SessionEnd::~SessionEnd()
{
    // A change still waiting is the closing check's to write.
    onSettingsChanged({});
    if (notifier_) {
        restoreHandlers();
        delete notifier_;
        ::close(signalPipe[0]);
        ::close(signalPipe[1]);
        signalPipe[0] = signalPipe[1] = -1;
    }
    if (current == this)
        current = nullptr;
}

void SessionEnd::changed()
{
    // At most one write a delay, however many changes come in it.
    if (!delay_.isActive())
        delay_.start();
}

void SessionEnd::signalled()
{
    char bytes[16];
    while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
    }
    if (ended_)
        return;
    ended_ = true;
    // A second signal ends the process at once, should the end hang.
    restoreHandlers();
    delay_.stop();
    finish_();
}

void SessionEnd::atExit()
{
    if (current && !current->ended_) {
        current->ended_ = true;
        current->save_();
    }
}

} // namespace arvel
