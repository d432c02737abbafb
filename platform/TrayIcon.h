#pragma once

#include <QIcon>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>

#include <memory>

namespace arvel {

// The notification-area icon. The host's clicks arrive as the mouse message
// numbers the program's tray code expects.
class TrayIcon : public QObject {
    Q_OBJECT

public:
    static constexpr int kLeftButtonDoubleClick = 515; // WM_LBUTTONDBLCLK
    static constexpr int kRightButtonUp = 517;         // WM_RBUTTONUP

    // False when the desktop has no notification area to show the icon in.
    static bool available();

    explicit TrayIcon(QObject *parent = nullptr);
    ~TrayIcon() override;

    void add(const QIcon &icon, const QString &tip);
    void modify(const QString &tip);
    void remove();
    bool isAdded() const { return icon_ != nullptr; }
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

    std::unique_ptr<QSystemTrayIcon> icon_;
    QString tip_;
    bool doubleClickSeen_ = false;
};

} // namespace arvel
