/*
 * Loads the program's icon from the resources built into the program.
 */
#include "desktop/ProgramIcon.h"

using namespace Qt::StringLiterals;

namespace arvel {

QIcon programIcon()
{
    return QIcon(u":/images/icon.png"_s);
}

} // namespace arvel
