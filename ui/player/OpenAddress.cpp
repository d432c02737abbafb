/*
 * Starts play of an outside station: its first entry goes to the player with the rest as mirrors,
 * then the title, replay actions and tray tip follow.
 */
#include "ui/player/OpenAddress.h"

#include <QAction>

#include "model/state/State.h"
#include "platform/MediaPlayer.h"
#include "ui/desktop/Tray.h"
#include "ui/mainwindow/frmForma.h"
#include "ui/player/OpenRadio.h"

using namespace Qt::StringLiterals;

namespace arvel {

void OpenAddress(frmForma &forma, Tray &tray, const OutsideStation &station)
{
    forma.picWMP()->setVisible(true);
    // Returning before rememberOutsideStation keeps an earlier remembered station, the title and
    // the menu actions unchanged; the check also guarantees takeFirst below a non-empty list.
    if (station.entries.isEmpty()) {
        forma.picArvel()->setVisible(false);
        forma.MediaPlayer1()->controller().refuse(station.error);
        return;
    }
    forma.rememberOutsideStation(station);
    forma.picArvel()->setVisible(false);
    showInformationPage(forma);
    QList<QUrl> mirrors = station.entries;
    const QUrl first = mirrors.takeFirst();
    forma.MediaPlayer1()->controller().play(first.toString(QUrl::FullyEncoded), mirrors);

    TitlePlay = u" - Играет: "_s + station.name;
    forma.setWindowTitle(TitleBase + TitlePlay);
    forma.MenuReStart()->setEnabled(true);
    forma.pMenuReStart()->setEnabled(true);
    tray.TrayTip(forma.windowTitle());
}

} // namespace arvel
