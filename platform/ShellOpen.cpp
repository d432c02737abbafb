#include "platform/ShellOpen.h"

#include <QCoreApplication>
#include <QDesktopServices>

namespace arvel {

namespace {

ShellOpenHandler &handler()
{
    static ShellOpenHandler current;
    return current;
}

} // namespace

QUrl shellOpenUrl(const QString &address)
{
    if (address.trimmed().isEmpty())
        return {};
    const QUrl url = QUrl::fromUserInput(address, QCoreApplication::applicationDirPath());
    return url.isValid() ? url : QUrl();
}

void shellOpen(const QString &address)
{
    if (handler()) {
        handler()(address);
        return;
    }
    // The desktop shows nothing for an empty address, and neither do we.
    const QUrl url = shellOpenUrl(address);
    if (!url.isEmpty())
        QDesktopServices::openUrl(url);
}

void setShellOpenHandler(ShellOpenHandler newHandler)
{
    handler() = std::move(newHandler);
}

} // namespace arvel
