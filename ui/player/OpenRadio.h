#pragma once

#include <QString>

#include <random>

namespace arvel {

class Tray;
class frmForma;

// Starts the current station of the current section: information page,
// address substitution, the player, the caption and the tray tip.
void OpenRadio(frmForma &forma, Tray &tray);

// Navigates the information panel to the page of a new play.
void showInformationPage(frmForma &forma);

// The information-page address for one play: the base setting (a name
// relative to the program folder, or an absolute address) and the token.
QString informationPageAddress(const QString &base, const QString &token);

// Ten capital letters; r x 25 rounded half to even picks each one,
// so "A" and "Z" come half as often as the others.
QString randomToken(std::mt19937_64 &generator);

// The address handed to the player, after directory-service substitution.
QString streamAddressToPlay();

} // namespace arvel
