/*
 * Swaps in a new session bus connection after a loss: the Disconnected signal starts the timer,
 * its ticks try fresh connections, and the first that works is stored, watched in turn and
 * announced.
 */
#include "platform/SessionBus.h"

using namespace Qt::StringLiterals;

namespace arvel {

namespace {

// libdbus's own signal for a connection that has been closed.
const QString kLocalPath = u"/org/freedesktop/DBus/Local"_s;
const QString kLocalInterface = u"org.freedesktop.DBus.Local"_s;

} // namespace

SessionBus::SessionBus(std::chrono::milliseconds retry, QObject *parent)
    : QObject(parent), bus_(QDBusConnection::sessionBus())
{
    retry_.setInterval(retry);
    connect(&retry_, &QTimer::timeout, this, &SessionBus::tryAgain);
    if (bus_.isConnected())
        watch();
}

SessionBus::~SessionBus()
{
    dropOwn();
}

void SessionBus::watch()
{
    bus_.connect(QString(), kLocalPath, kLocalInterface, u"Disconnected"_s, this,
                 SLOT(disconnected()));
}

void SessionBus::disconnected()
{
    if (retry_.isActive())
        return;
    retry_.start();
}

void SessionBus::tryAgain()
{
    // Each try needs a new name, since connectToBus returns the existing connection for a name it
    // knows.
    const QString name = u"arvel-session-bus-%1"_s.arg(++made_);
    QDBusConnection next = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
    if (!next.isConnected()) {
        QDBusConnection::disconnectFromBus(name);
        return;
    }
    retry_.stop();
    dropOwn();
    bus_ = next;
    ownName_ = name;
    watch();
    emit returned(bus_);
}

void SessionBus::dropOwn()
{
    // The connection shared at start has no name here, so it is never closed by this object.
    if (!ownName_.isEmpty())
        QDBusConnection::disconnectFromBus(ownName_);
    ownName_.clear();
}

} // namespace arvel
