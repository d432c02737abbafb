#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>

namespace arvel {

// The session bus through a restart of it: when the bus the program started
// with goes away, a new connection to the same address is tried at a slow
// pace until one answers, and handed out through returned(). Nothing runs
// while the bus is up, nor when there was none at start. At start it is the
// connection the rest of the program shares, so the names owned on it stay
// the program's.
class SessionBus : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kRetry{3000};

    explicit SessionBus(std::chrono::milliseconds retry = kRetry, QObject *parent = nullptr);
    ~SessionBus() override;

    // The connection in use; not connected while the bus is gone.
    QDBusConnection connection() const { return bus_; }
    // Whether a new connection is being tried.
    bool retrying() const { return retry_.isActive(); }

signals:
    // A new connection, on the bus that has come back.
    void returned(const QDBusConnection &bus);

private slots:
    void disconnected();

private:
    void watch();
    void tryAgain();
    void dropOwn();

    QDBusConnection bus_;
    QString ownName_; // the connection this object made, if it is one
    int made_ = 0;
    QTimer retry_;
};

} // namespace arvel
