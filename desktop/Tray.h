#pragma once

#include <QString>

namespace arvel {

// The notification-area icon.
void TrayAdd(const QString &text);
void TrayTip(const QString &text);
void TrayDelete();
void TrayEvent(int message); // 517 right-button release, 515 left double-click

} // namespace arvel
