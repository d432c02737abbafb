#pragma once

#include <QString>

namespace arvel {

// The settings of the build, as the program uses them.
QString InfoPageBase();
QString SubstPrefix();
QString SubstHost();
QString SiteUrl();
QString ProgramVersion();
// The reverse-DNS id the desktop knows the program by.
QString AppId();

} // namespace arvel
