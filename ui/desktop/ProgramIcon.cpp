#include "ui/desktop/ProgramIcon.h"

#include "platform/SharpPicture.h"

using namespace Qt::StringLiterals;

namespace arvel {

QIcon programIcon()
{
    // Both sizes: the window manager and the tray take the one that fits
    // their size at the screen's pixel ratio.
    const QString plain = u":/images/icon.png"_s;
    QIcon icon(plain);
    icon.addFile(doubleSizeName(plain));
    return icon;
}

} // namespace arvel
