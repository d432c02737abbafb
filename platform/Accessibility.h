#pragma once

#include <QAccessible>
#include <QString>

class QWidget;

namespace arvel {

// How screen readers see the program's own widgets: the drawn station list
// as a list of rows, the program under its full name. Once, before the
// first window is made.
void installAccessibility(const QString &applicationName);

// A widget whose role the toolkit cannot guess (a plain widget that is the
// main window, say).
void setAccessibleRole(QWidget &widget, QAccessible::Role role);

} // namespace arvel
