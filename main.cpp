#include <QApplication>

#include <clocale>

#include "app/Main.h"

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The media library refuses to start under a non-C numeric locale.
    std::setlocale(LC_NUMERIC, "C");
    arvel::Main();
    return QApplication::exec();
}
