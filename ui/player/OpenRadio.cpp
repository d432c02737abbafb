/*
 * Plays the station picked by two shared globals: CurStrana selects the section and CurRadio holds
 * that section's row. OpenRadio checks the row first; the stream address and the title are then
 * each derived by reading those globals again, so both must stay unchanged until it ends. The
 * information page depends on neither, only on the base setting and a fresh random token.
 */
#include "ui/player/OpenRadio.h"

#include <QAction>
#include <QCoreApplication>
#include <QUrl>

#include <chrono>
#include <cmath>

#include "model/catalogue/Url101.h"
#include "model/catalogue/clsRadio.h"
#include "model/state/BuildSettings.h"
#include "model/state/State.h"
#include "platform/BrowserControl.h"
#include "platform/MediaPlayer.h"
#include "ui/desktop/Tray.h"
#include "ui/mainwindow/frmForma.h"

using namespace Qt::StringLiterals;

namespace arvel {

namespace {

// Re-seeded from the time of day on every call, in microseconds since midnight.
std::mt19937_64 generatorSeededNow()
{
    using namespace std::chrono;
    const auto now = system_clock::now().time_since_epoch();
    // The remainder within a UTC day, so 1.5 seconds past midnight gives the seed 1500000.
    const auto sinceMidnight =
        duration_cast<microseconds>(now) % duration_cast<microseconds>(days(1));
    return std::mt19937_64(static_cast<std::uint64_t>(sinceMidnight.count()));
}

std::int32_t currentRow()
{
    return CurRadio[static_cast<std::size_t>(CurStrana)];
}

} // namespace

QString randomToken(std::mt19937_64 &generator)
{
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    QString token;
    for (int i = 0; i < 10; ++i) {
        // n runs from 0 to 25; a draw of 0.5 gives 12.5, which rounds to 12, the letter M.
        const long n = std::lrint(uniform(generator) * 25.0); // ties to even
        token += QChar(u'A' + static_cast<char16_t>(n));
    }
    return token;
}

QString informationPageAddress(const QString &base, const QString &token)
{
    // The last character is dropped whatever it is, so base must not be empty.
    const QString withoutMark = base.chopped(1); // the base ends in "?"
    const QUrl asUrl(withoutMark);
    if (asUrl.isValid() && !asUrl.scheme().isEmpty() && !asUrl.isRelative())
        return base + token;
    const QString file = QCoreApplication::applicationDirPath() + u'/' + withoutMark;
    // The question mark is joined after encoding; inside the path, fromLocalFile would have it
    // escaped as %3F and the token would no longer be a query.
    return QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded) + u'?' + token;
}

QString streamAddressToPlay()
{
    clsRadio &section = Radio(CurStrana);
    QString address = section.List(currentRow(), 0);
    if (!address.startsWith(SubstPrefix())) // the first 14 characters, case-sensitive
        return address;
    if (CurStrana == 0) {
        const auto row = static_cast<std::size_t>(currentRow());
        // A negative row turns into a huge unsigned value and fails this test too, leaving the
        // address as listed.
        if (row < Izbrannoe.size()) {
            const IzbrannoeRec &favourite = Izbrannoe[row];
            if (favourite.Strana == 1 || favourite.Strana == 3)
                address = Url101(favourite.Strana, favourite.Nomer);
        }
    } else if (CurStrana == 1 || CurStrana == 3) {
        address = Url101(CurStrana, section.ListNomer(currentRow()));
    }
    return address;
}

void showInformationPage(frmForma &forma)
{
    std::mt19937_64 generator = generatorSeededNow();
    forma.WebBrowser1()->Navigate(informationPageAddress(InfoPageBase(), randomToken(generator)));
}

void OpenRadio(frmForma &forma, Tray &tray)
{
    // F6 over an empty section has no station to play: keep what plays.
    if (currentRow() < 0 || currentRow() > Radio(CurStrana).KolRadio)
        return;
    // Reached only with a valid row, so a play that is turned down above keeps the outside station
    // remembered.
    forma.forgetOutsideStation();
    forma.picArvel()->setVisible(false);
    showInformationPage(forma);

    forma.MediaPlayer1()->play(streamAddressToPlay());

    // Rows count from zero but the title counts from one: row 4 is shown as 5.
    TitlePlay = u" - Играет: "_s + QString::number(currentRow() + 1) + u' ' +
                Radio(CurStrana).List(currentRow(), 1) + u" ("_s +
                forma.MenuStrana(CurStrana)->text() + u')';
    forma.setWindowTitle(TitleBase + TitlePlay);
    forma.picWMP()->setVisible(true);
    forma.MenuReStart()->setEnabled(true);
    forma.pMenuReStart()->setEnabled(true);
    tray.TrayTip(forma.windowTitle());
}

} // namespace arvel
