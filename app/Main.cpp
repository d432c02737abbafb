#include "app/Main.h"

#include <QCoreApplication>

#include "app/Errors.h"
#include "app/State.h"
#include "catalogue/LoadData.h"
#include "catalogue/clsRadio.h"
#include "desktop/CreateLink.h"
#include "desktop/Tray.h"
#include "mainwindow/frmForma.h"
#include "settings/SettingsFile.h"

using namespace Qt::StringLiterals;

namespace arvel {

void Main()
{
    loadSectionsOneToNine();
    LoadData();
    Radio(0).KolRadio = -1;
    CurStrana = 1;

    // From here on a failing step is skipped and start-up goes on.
    ignoreFailure([] { readSettings(settingsPath()); });
    frmForma &forma = Forma();
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    ignoreFailure([&] { forma.show(); });
    ignoreFailure([&] { forma.MenuStrana_Click(CurStrana); });
    ignoreFailure([] { TrayAdd(u"Радиоприёмник ARVEL"_s); });
    FormShown = kTrue;
    createShortcutIfMissing();
}

} // namespace arvel
