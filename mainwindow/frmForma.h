#pragma once

#include <QWidget>

#include <cstdint>

class QAction;
class QMenu;

namespace arvel {

// The main window: information panel or player above, the drawn station
// list below, the menu bar as its top edge, and the popup menus.
class frmForma : public QWidget {
    Q_OBJECT

public:
    frmForma();
    ~frmForma() override;

    // Draws row SelRadio of section CurStrana; Index != 0 highlighted.
    void Add(std::int32_t Index, std::int32_t NewLine);
    // Switches the list to a section; Index may be CurStrana itself.
    void MenuStrana_Click(std::int16_t &Index);

    // The tray icon's notifications arrive here as mouse message numbers.
    void picIcon_MouseMove(int x);

    QMenu *pMenu() const;

private:
    QMenu *pMenu_ = nullptr;
};

// The one main window, created hidden by the first reference.
frmForma &Forma();
// True once Forma() has created the window (and until it is destroyed).
bool formaExists();
// Destroys the window; for tests.
void destroyForma();

} // namespace arvel
