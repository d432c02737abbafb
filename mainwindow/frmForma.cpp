/*
 * Owns the one main window: Forma() creates it on first use and destroyForma() deletes it, which
 * leaves earlier references dangling, and the next Forma() makes a new one. Tray mouse messages
 * pass through it to TrayEvent.
 */
#include "mainwindow/frmForma.h"

#include <QMenu>

#include <memory>

#include "desktop/Tray.h"

namespace arvel {

namespace {
std::unique_ptr<frmForma> theForma;
}

frmForma::frmForma() : pMenu_(new QMenu(this)) {}
frmForma::~frmForma() = default;

void frmForma::Add(std::int32_t, std::int32_t) {}
void frmForma::MenuStrana_Click(std::int16_t &) {}
void frmForma::picIcon_MouseMove(int x)
{
    TrayEvent(x);
}
QMenu *frmForma::pMenu() const
{
    return pMenu_;
}

frmForma &Forma()
{
    if (!theForma)
        theForma = std::make_unique<frmForma>();
    return *theForma;
}

bool formaExists()
{
    return theForma != nullptr;
}

void destroyForma()
{
    theForma.reset();
}

} // namespace arvel
