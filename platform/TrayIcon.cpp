#include "platform/TrayIcon.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QMenu>

#include "model/state/StartUpTrace.h"

using namespace Qt::StringLiterals;

namespace arvel {

bool TrayIcon::available()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

TrayIcon::TrayIcon(QObject *parent) : QObject(parent)
{
    // The icon must go while the application still stands.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &TrayIcon::remove);
}

TrayIcon::~TrayIcon() = default;

bool TrayIcon::hostDrawsMenus()
{
    // The test Qt makes before it chooses the StatusNotifierItem way.
    const QString watcher = u"org.kde.StatusNotifierWatcher"_s;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(watcher))
        return false;
    QDBusInterface item(watcher, u"/StatusNotifierWatcher"_s, watcher, bus);
    return item.property("IsStatusNotifierHostRegistered").toBool();
}

void TrayIcon::add(const QIcon &icon, const QString &tip, const QList<QAction *> &menu,
                   const QString &title)
{
    traceStartUp(u"tray "_s + tip);
    const bool exported = (!menu.isEmpty() || !title.isEmpty()) && hostDrawsMenus();
    if (exported && !title.isEmpty()) {
        // The host names the item by the application's name. The window
        // class was taken from the Latin one when the first window was made,
        // and stays.
        QCoreApplication::setApplicationName(title);
    }
    icon_ = std::make_unique<QSystemTrayIcon>(icon);
    if (exported && !menu.isEmpty()) {
        // The same actions as the window's tray menu: their state and
        // commands are shared, nothing is copied.
        exported_ = std::make_unique<QMenu>();
        exported_->addActions(menu);
        icon_->setContextMenu(exported_.get());
    }
    // Queued: the tray menu and its commands (exit removes this icon) must not
    // run inside the icon widget's own mouse handler.
    connect(icon_.get(), &QSystemTrayIcon::activated, this, &TrayIcon::activate,
            Qt::QueuedConnection);
    modify(tip);
    icon_->show();
}

void TrayIcon::modify(const QString &tip)
{
    tip_ = tip;
    if (icon_)
        icon_->setToolTip(tip);
}

void TrayIcon::remove()
{
    // Gone at once: a tray window left behind would keep the program from
    // ending with its main window.
    icon_.reset();
    exported_.reset();
}

int TrayIcon::messageFor(QSystemTrayIcon::ActivationReason reason, bool hostReportsDoubleClicks)
{
    switch (reason) {
    case QSystemTrayIcon::Context:
        return kRightButtonUp;
    case QSystemTrayIcon::DoubleClick:
        return kLeftButtonDoubleClick;
    case QSystemTrayIcon::Trigger:
        return hostReportsDoubleClicks ? 0 : kLeftButtonDoubleClick;
    default:
        return 0;
    }
}

void TrayIcon::activate(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::DoubleClick)
        doubleClickSeen_ = true;
    if (const int message = messageFor(reason, hostReportsDoubleClicks()))
        emit mouseMessage(message);
}

bool TrayIcon::hostReportsDoubleClicks() const
{
    // Only an icon Qt docks in a window of its own (XEmbed, and the other
    // platforms' native areas) has a geometry; a StatusNotifierItem has none.
    return doubleClickSeen_ || (icon_ && !icon_->geometry().isEmpty());
}

} // namespace arvel
