#include <QApplication>
#include <QByteArray>

#include <clocale>

#include "app/Main.h"
#include "mainwindow/frmForma.h"

namespace {
// The web panel shows two small static pages: software drawing serves them,
// and not loading the GL drivers saves about 50 MB and a tenth of a second
// at start. A user's own setting wins.
void preferSoftwareDrawing()
{
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", QByteArrayLiteral("software"));
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", QByteArrayLiteral("none"));
}
} // namespace

int main(int argc, char **argv)
{
    preferSoftwareDrawing();
    // Asked by the web engine, which is loaded later, on the first web page.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // The media library refuses to start under a non-C numeric locale.
    std::setlocale(LC_NUMERIC, "C");
    arvel::Main();
    const int status = QApplication::exec();
    arvel::destroyForma(); // widgets go before the application object
    return status;
}
