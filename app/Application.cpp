#include "app/Application.h"

#include <cstdio>
#include <exception>

#include "model/state/DeveloperOutput.h"

namespace arvel {

Application::Application(int &argc, char **argv) : QApplication(argc, argv) {}

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        report(error.what());
    } catch (...) {
        report("unknown error");
    }
    return false;
}

void Application::report(const char *what)
{
    // The user has nothing to do about it, and the program goes on; only a
    // developer hears of it, and only of the first.
    ++caughtErrors_;
    if (reported_)
        return;
    reported_ = true;
    if (developerOutput())
        std::fprintf(stderr, "arvel: an event handler failed: %s\n", what);
}

} // namespace arvel
