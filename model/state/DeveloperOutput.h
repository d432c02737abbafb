#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace arvel {

// The developer's switch: ARVEL_DEBUG set to anything but empty or 0 lets
// the program and its libraries speak on the terminal again. Read the same
// way by the program, the media library's engine and the web-engine module.
inline bool developerOutput()
{
    const QByteArray value = qgetenv("ARVEL_DEBUG");
    return !value.isEmpty() && value != "0";
}

} // namespace arvel
