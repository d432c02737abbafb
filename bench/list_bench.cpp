// The station list with a hand-made settings file of 40,000 favourites: how
// long reading it and drawing the favourites take, and what the list's image
// and the process hold. Prints figures; never fails on them.
//
//   build/bench/list_bench      (offscreen unless QT_QPA_PLATFORM says otherwise)

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <unistd.h>

#include "ResidentMemory.h"
#include "app/Program.h"
#include "model/catalogue/LoadData.h"
#include "model/catalogue/clsRadio.h"
#include "model/settings/SettingsFile.h"
#include "model/state/State.h"
#include "platform/PersistentSurface.h"
#include "ui/mainwindow/frmForma.h"

using namespace Qt::StringLiterals;
using namespace arvel;

namespace {

QByteArray favouritesFile(int count)
{
    QByteArray out = "[arvel]\r\n " + QByteArray::number(count - 1) + " \r\n";
    for (int i = 0; i < count; ++i) {
        const int number = Radio(9).ListNomer(i % (Radio(9).KolRadio + 1));
        out += " 9 \r\n " + QByteArray::number(number) + " \r\n";
    }
    out += " 0 \r\n 10 \r\n";
    for (int s = 0; s <= 10; ++s)
        out += " 0 \r\n";
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The main window carries the web panel, whose engine refuses root with its sandbox.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    QTemporaryDir folder;
    for (int count : {0, 100, 1000, 32767}) {
        resetGlobalState();
        loadSectionsOneToNine();
        LoadData();
        Radio(0).KolRadio = -1;
        CurStrana = 1;
        const QString path = folder.filePath(u"Arvel.ini"_s);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(favouritesFile(count));
        file.close();

        const long before = residentKiB();
        QElapsedTimer clock;
        clock.start();
        readSettings(path);
        const qint64 readMs = clock.restart();
        Program program;
        program.window().show();
        std::int16_t favourites = 0;
        program.window().MenuStrana_Click(favourites);
        QCoreApplication::processEvents();
        const qint64 drawMs = clock.elapsed();
        const QImage &image = program.window().ListPicture()->image();
        std::printf(
            "%6d favourites in the file, %5d kept: read %4lld ms, drawn %4lld ms, list image "
            "%d x %d (%lld KB), resident +%ld MB\n",
            count, MaxRadio + 1, readMs, drawMs, image.width(), image.height(),
            static_cast<long long>(image.sizeInBytes() / 1024), (residentKiB() - before) / 1024);
    }
    return 0;
}
