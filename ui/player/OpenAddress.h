#pragma once

#include "playback/OutsideAddress.h"

namespace arvel {

class Tray;
class frmForma;

// Plays a station from outside the catalogue, as OpenRadio plays one of it:
// the information page, the player, the caption and the tray tip say what
// plays. The list and the section's chosen station stay as they are, so
// nothing of it reaches the settings file; F6 plays it again. Nothing to
// play: the player's display says why, and what played goes on.
void OpenAddress(frmForma &forma, Tray &tray, const OutsideStation &station);

} // namespace arvel
