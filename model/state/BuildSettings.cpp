/*
 * Hands the constants of the generated build header to the program as QString, decoding them from
 * UTF-8 on each call, so no converted copy is kept here.
 */
#include "model/state/BuildSettings.h"

#include "arvel_build_settings.h"

namespace arvel {

QString InfoPageBase()
{
    return QString::fromUtf8(build::kInfoPageBase);
}
QString SubstPrefix()
{
    return QString::fromUtf8(build::kSubstPrefix);
}
QString SubstHost()
{
    return QString::fromUtf8(build::kSubstHost);
}
QString SiteUrl()
{
    return QString::fromUtf8(build::kSiteUrl);
}
QString ProgramVersion()
{
    return QString::fromUtf8(build::kVersion);
}
QString AppId()
{
    return QString::fromUtf8(build::kAppId);
}

} // namespace arvel
