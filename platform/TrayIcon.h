#pragma once

#include <QIcon>
#include <QList>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>

#include <memory>

class QAction;
class QMenu;

namespace arvel {

// The notification-area icon. The host's clicks arrive as the mouse message
// numbers the program's tray code expects.
class TrayIcon : public QObject {
    Q_OBJECT

public:
    // The mouse message numbers the notifications carry (WM_MOUSEMOVE and
    // the button messages after it); the program acts on two of them.
    static constexpr int kMouseMove = 0x200;
    static constexpr int kLeftButtonDown = 0x201;
    static constexpr int kLeftButtonUp = 0x202;
    static constexpr int kLeftButtonDoubleClick = 0x203;
    static constexpr int kRightButtonDown = 0x204;
    static constexpr int kRightButtonUp = 0x205;
    static constexpr int kRightButtonDoubleClick = 0x206;

    // False when the desktop has no notification area to show the icon in.
    static bool available();

    explicit TrayIcon(QObject *parent = nullptr);
    ~TrayIcon() override;

    // menu: the icon's commands, exported to a StatusNotifierItem host that
    // draws the menu itself; an icon docked in the tray window (XEmbed) keeps
    // reporting the right click instead. title: what such a host names the
    // item by.
    void add(const QIcon &icon, const QString &tip, const QList<QAction *> &menu = {},
             const QString &title = {});
    void modify(const QString &tip);
    void remove();
    bool isAdded() const { return icon_ != nullptr; }
    // True when the desktop's tray is a StatusNotifierItem host on the
    // session bus, the way Qt shows the icon there.
    static bool hostDrawsMenus();
    QString tip() const { return tip_; }

    // The message for one activation, 0 for none. Qt reports the context
    // click on the press. A StatusNotifierItem host never reports a
    // double-click, so there its primary activation stands for one.
    static int messageFor(QSystemTrayIcon::ActivationReason reason, bool hostReportsDoubleClicks);

    // What the host reported; public so that tests can play the host.
    void activate(QSystemTrayIcon::ActivationReason reason);

signals:
    void mouseMessage(int message);

private:
    bool hostReportsDoubleClicks() const;

    std::unique_ptr<QMenu> exported_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    QString tip_;
    bool doubleClickSeen_ = false;
};

} // namespace arvel
