#pragma once

#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "playback/OutsideAddress.h"
#include "ui/desktop/RemoteWindow.h"

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QMenuBar;
class QScrollBar;

namespace arvel {

class BrowserControl;
class MediaPlayer;
class PersistentSurface;
class PlaybackController;
class StationRows;
class Tray;

// The main window: information panel or player above, the drawn station
// list below, the menu bar as its top edge, and the popup menus.
class frmForma : public QWidget, public RemoteWindow {
    Q_OBJECT

public:
    // The player box shows the player; both outlive the window.
    explicit frmForma(PlaybackController &player);
    ~frmForma() override;

    // What the window drives beyond itself, given once by the program that
    // made it: the tray its notifications and plays go to, and the closing
    // check (SaveINI), whose 1 keeps the window open.
    void useTray(Tray &tray) { tray_ = &tray; }
    void setClosingCheck(std::function<std::int32_t()> check) { closingCheck_ = std::move(check); }
    Tray &tray() const { return *tray_; }

    // Draws row SelRadio of section CurStrana; Index != 0 highlighted.
    void Add(std::int32_t Index, std::int32_t NewLine);
    // Switches the list to a section; Index may be CurStrana itself.
    void MenuStrana_Click(std::int16_t &Index);

    // The tray icon's notifications arrive here as mouse message numbers.
    void picIcon_MouseMove(int x);

    BrowserControl *WebBrowser1() const { return WebBrowser1_; }
    MediaPlayer *MediaPlayer1() const { return MediaPlayer1_; }
    QWidget *picArvel() const;
    QWidget *picWMP() const { return picWMP_; }
    PersistentSurface *ListPicture() const { return ListPicture_; }
    QScrollBar *VScroll1() const { return VScroll1_; }
    QMenuBar *menuBar() const { return menuBar_; }
    QMenu *pMenu() const { return pMenu_; }
    QMenu *pMenuAdd() const { return pMenuAdd_; }
    QMenu *pMenuDel() const { return pMenuDel_; }
    QAction *MenuStrana(int index) const { return MenuStrana_.at(static_cast<std::size_t>(index)); }
    QAction *MenuReStart() const { return MenuReStart_; }
    QAction *pMenuReStart() const { return pMenuReStart_; }
    std::int32_t PressRow() const { return PressRow_; }

    // The list's input, as the surface reports it; public for tests.
    void listKeyDown(int KeyCode);
    void listMouseDown(Qt::MouseButton button, double y);
    void listMouseUp(Qt::MouseButton button, double y, QPoint globalPos);
    void listDoubleClick();
    void listWheel(int notches);
    // The Menu key or Shift+F10: the highlighted row's popup, at that row.
    void listMenuKey();

    // Menu commands.
    void pMenuHideShow_Click();
    void MenuReStart_Click();

    // A station from outside the catalogue, while it is the one F6 plays.
    void rememberOutsideStation(const OutsideStation &station) { outside_ = station; }
    void forgetOutsideStation() { outside_.reset(); }

    // What commands from outside may do with the window.
    void playHighlighted() override;
    bool stepHighlight(int rows) override;
    bool highlightIsChosen() const override;
    QString sectionName() const override;
    bool busy() const override;
    void raiseWindow() override;
    void openAddress(const QString &address) override;

protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildMenus();
    void buildControls(PlaybackController &player);
    void SetScroll();
    void placeListAtScroll();
    void moveHighlight(std::int32_t row);
    void drawRow(std::int32_t row, bool highlighted);
    void drawSeparator(std::int32_t row);
    void exposeRows(const QRect &area);
    void drawEmptyHint();
    QColor textColorOn(const QColor &box) const;
    void openPageWindow(std::int32_t mode);
    void openMenuBarFromKeyboard();
    void giveListFocus();
    void openListPopup(QPoint globalPos, bool fromKeyboard = false);

    QMenuBar *menuBar_ = nullptr;
    QWidget *client_ = nullptr;
    BrowserControl *WebBrowser1_ = nullptr;
    QLabel *picArvel_ = nullptr;
    QWidget *picWMP_ = nullptr;
    MediaPlayer *MediaPlayer1_ = nullptr;
    QFrame *picBox_ = nullptr;
    QWidget *listViewport_ = nullptr; // the frame's inner area, the list's window
    PersistentSurface *ListPicture_ = nullptr;
    QScrollBar *VScroll1_ = nullptr;

    std::array<QAction *, 11> MenuStrana_{};
    QAction *MenuReStart_ = nullptr;
    QMenu *pMenu_ = nullptr;
    QAction *pMenuReStart_ = nullptr;
    QMenu *pMenuAdd_ = nullptr;
    QMenu *pMenuDel_ = nullptr;

    std::unique_ptr<StationRows> stationRows_; // what a screen reader hears of the list
    Tray *tray_ = nullptr;
    std::function<std::int32_t()> closingCheck_;
    std::optional<OutsideStation> outside_;

    std::int32_t PressRow_ = -1;
    bool altAlone_ = false; // a lone Alt press opens the menu bar on release
    bool closing_ = false;  // the closing check runs (it may ask, and it yields)
};

// Section captions of the "Радиостанции" menu, index = section.
QString sectionCaption(int section);

} // namespace arvel
