#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

class QDBusVirtualObject;
class QLocalServer;
class QLocalSocket;

namespace arvel {

// How long each side of a second launch waits for the other.
struct SingleInstanceWaits {
    // A client that has not sent its line within this time is dropped.
    int clientMs = 2000;
    // A second launch waits this long for the first to answer.
    int answerMs = 3000;
};

// One running program per user and display. A lock file and a local socket
// in the user's private runtime folder decide, with or without a session
// bus, so an instance started with the bus and one started without see each
// other, and one that outlives its bus still counts. Where there is a bus the
// instance also owns the bus name; a name owned already means another
// instance (one whose runtime folder differs). A second launch asks the
// first to show itself through the socket, else through the bus (Raise at
// "/", in the interface named by the id); through the socket it can hand
// over an address to open too, so a launch without a bus can. A lock or
// socket left by a crash does not count.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    using Waits = SingleInstanceWaits;

    // id: the program's reverse-DNS id; busName: the name owned on the bus,
    // the id itself when empty.
    explicit SingleInstance(const QString &id, const QString &busName = {}, Waits waits = {},
                            QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when this process is the one instance from now on; false when
    // another runs already and has been asked to show itself, and to open
    // the address when one is given (see handedOver()).
    bool claim(const QString &address = {});
    // After a claim that found another instance: whether it took the address.
    bool handedOver() const { return handedOver_; }
    // The one instance on a session bus that came back: owns the name and
    // answers there as it did on the first.
    void rejoin(const QDBusConnection &bus);

    // The user's own private runtime folder: $XDG_RUNTIME_DIR, else
    // /run/user/<uid>, else /tmp/runtime-<user>, else ~/.cache/arvel (the
    // last two made when missing); the first that is a folder, not a link,
    // owned by this user and closed to everyone else. Empty when none is.
    static QString runtimeFolder();
    // The local socket in that folder, per display; empty without a folder.
    static QString socketPath(const QString &id);

    // The longest address handed over, in bytes of UTF-8: longer than any
    // path the system opens; a longer one is not sent.
    static constexpr qsizetype kMaxAddressBytes = 8 * 1024;
    // The most clients answered at once; more are closed at once.
    static constexpr int kMaxClients = 8;

signals:
    // A second launch asked this instance to show its window.
    void raiseRequested();
    // ... and to open this address (after raiseRequested). It is what the
    // launch was given, unchecked: it is opened as one from the bus is.
    void openRequested(const QString &address);

private:
    enum class Bus { None, Owned, Taken };
    bool lock(const QString &path);
    Bus claimBusName(QDBusConnection bus);
    void listen(const QString &path);
    void answer();
    void answer(QLocalSocket *client);
    void askToRaise(const QString &path, const QString &address);

    QString id_;
    QString busName_;
    Waits waits_;
    int lockFd_ = -1;
    QLocalServer *server_ = nullptr;
    QDBusConnection bus_; // the one the name is owned on
    QDBusVirtualObject *busObject_ = nullptr;
    int clients_ = 0;
    bool handedOver_ = false;
    bool claimed_ = false;
};

} // namespace arvel
