#pragma once

#include <QString>

#include <functional>

namespace arvel {

// What start-up does, as it happens, for the tests of its order: the steps
// that leave a mark (a navigation, a write into the panel, the document's
// hooks, the tray icon, the shortcut) tell it here. Nothing listens in the
// program, and a step then costs one test of an empty function.
using StartUpListener = std::function<void(const QString &event)>;

// Installs the listener; an empty one stops listening.
void listenToStartUp(StartUpListener listener);

void traceStartUp(const QString &event);

} // namespace arvel
