#pragma once

namespace arvel {

class frmForma;

// A second launch of the program: the running one shows its main window,
// from the notification area as the icon's double click would, or raises it.
void showForSecondLaunch(frmForma &forma);

} // namespace arvel
