// Linked into every unit test. The web engine refuses to start as root with
// its sandbox on; tests run as root on the build machines, users never do.
#include <QByteArray>
#include <QtGlobal>

#include <unistd.h>

namespace {
const bool sandboxSwitchedOff = [] {
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", QByteArrayLiteral("1"));
    return true;
}();
} // namespace
