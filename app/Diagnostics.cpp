#include "app/Diagnostics.h"

#include <QLoggingCategory>
#include <QtGlobal>

#include "model/state/DeveloperOutput.h"

namespace arvel {

namespace {
void dropMessage(QtMsgType, const QMessageLogContext &, const QString &) {}
} // namespace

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
