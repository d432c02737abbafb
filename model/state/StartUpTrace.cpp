/*
 * Keeps one listener for the whole process, made on first use, and passes it each event while it
 * is not empty.
 */
#include "model/state/StartUpTrace.h"

#include <utility>

namespace arvel {

namespace {
StartUpListener &listener()
{
    static StartUpListener current;
    return current;
}
} // namespace

void listenToStartUp(StartUpListener next)
{
    listener() = std::move(next);
}

void traceStartUp(const QString &event)
{
    if (const StartUpListener &current = listener())
        current(event);
}

} // namespace arvel
