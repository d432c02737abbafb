#include "app/Diagnostics.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QtGlobal>

namespace arvel {

namespace {
void dropMessage(QtMsgType, const QMessageLogContext &, const QString &) {}
} // namespace

bool developerOutput()
{
    const QByteArray value = qgetenv("ARVEL_DEBUG");
    return !value.isEmpty() && value != "0";
}

void silenceQtOutput()
{
    if (developerOutput())
        return;
    // The rules spare the work of formatting; the handler catches what a
    // user's own logging rules would still let through.
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
    qInstallMessageHandler(dropMessage);
}

} // namespace arvel
