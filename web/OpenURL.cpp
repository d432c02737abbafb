#include "web/OpenURL.h"

#include "app/Errors.h"
#include "platform/ShellOpen.h"

namespace arvel {

void OpenURL(QString address)
{
    // The desktop's open needs no window handle, operation or working folder:
    // relative names are taken from the program's folder by shellOpen.
    ignoreFailure([&] { shellOpen(address); });
}

} // namespace arvel
