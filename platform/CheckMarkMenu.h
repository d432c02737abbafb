#pragma once

class QMenu;

namespace arvel {

// A menu whose checkable items show a mark only while checked: the style's
// empty box beside every other item reads as a list of options to tick.
void showCheckMarksOnlyWhenChecked(QMenu &menu);

} // namespace arvel
