#pragma once

class QWidget;

namespace arvel {

// Asks the window manager to offer a dialog neither minimise nor maximise;
// called once its flags are set, before it is first shown. The flags say so
// to every window manager but Openbox, which offers minimise to every dialog
// whatever its hints and none to a toolbar: to Openbox alone the dialog is
// also named a toolbar (others would then neither focus nor raise it).
void offerNeitherMinimiseNorMaximise(QWidget *dialog);

// Whether the running window manager offers minimise to every dialog.
bool windowManagerMinimisesEveryDialog();

} // namespace arvel
