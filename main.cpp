#include <QApplication>

#include <clocale>

#include "app/Main.h"
#include "mainwindow/frmForma.h"

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The media library refuses to start under a non-C numeric locale.
    std::setlocale(LC_NUMERIC, "C");
    arvel::Main();
    const int status = QApplication::exec();
    arvel::destroyForma(); // widgets go before the application object
    return status;
}
