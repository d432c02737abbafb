#include "platform/ShellOpen.h"

#include <QCoreApplication>
#include <QDesktopServices>

namespace arvel {

QUrl shellOpenUrl(const QString &address)
{
    if (address.trimmed().isEmpty())
        return {};
    const QUrl url = QUrl::fromUserInput(address, QCoreApplication::applicationDirPath());
    return url.isValid() ? url : QUrl();
}

void shellOpen(const QString &address)
{
    // The desktop shows nothing for an empty address, and neither do we.
    const QUrl url = shellOpenUrl(address);
    if (!url.isEmpty())
        QDesktopServices::openUrl(url);
}

} // namespace arvel
