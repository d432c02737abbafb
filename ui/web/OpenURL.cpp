#include "ui/web/OpenURL.h"

#include "model/state/Errors.h"

namespace arvel {

void OpenURL(QString address, const ShellOpenHandler &open)
{
    // The desktop's open needs no window handle, operation or working folder:
    // relative names are taken from the program's folder by shellOpen.
    ignoreFailure([&] { open(address); });
}

} // namespace arvel
