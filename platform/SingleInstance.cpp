#include "platform/SingleInstance.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <functional>

using namespace Qt::StringLiterals;

namespace arvel {

namespace {

const QString kObjectPath = u"/"_s;
const QString kRaise = u"Raise"_s;
constexpr QByteArrayView kRaiseLine = "raise\n";
constexpr QByteArrayView kDoneLine = "ok\n";
// How long a second launch waits for the first to answer.
constexpr int kAnswerMs = 3000;

// The bus object: one method, Raise, that answers at once.
class RaiseObject : public QDBusVirtualObject {
public:
    RaiseObject(QString id, std::function<void()> raise, QObject *parent)
        : QDBusVirtualObject(parent), id_(std::move(id)), raise_(std::move(raise))
    {
    }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.member() != kRaise ||
            (!message.interface().isEmpty() && message.interface() != id_))
            return false;
        connection.send(message.createReply());
        raise_();
        return true;
    }

    QString introspect(const QString &path) const override
    {
        if (path != kObjectPath)
            return {};
        return u"<interface name=\""_s + id_ + u"\"><method name=\"Raise\"/></interface>"_s;
    }

private:
    QString id_;
    std::function<void()> raise_;
};

// Only letters, digits, dots, dashes and underscores in a file name.
QString fileNamePart(QString text)
{
    for (QChar &c : text) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'.' && c != u'-' && c != u'_')
            c = u'_';
    }
    return text;
}

} // namespace

SingleInstance::SingleInstance(const QString &id, const QString &busName, QObject *parent)
    : QObject(parent), id_(id), busName_(busName.isEmpty() ? id : busName)
{
}

SingleInstance::~SingleInstance()
{
    if (server_)
        server_->close(); // removes the socket file
    if (busObject_)
        QDBusConnection::sessionBus().unregisterService(busName_);
}

QString SingleInstance::socketPath(const QString &id)
{
    // Per user (the runtime folder is theirs alone) and per display.
    QString display = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (display.isEmpty())
        display = qEnvironmentVariable("DISPLAY");
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + u'/' + id + u'.' +
           fileNamePart(display) + u".socket"_s;
}

bool SingleInstance::claim()
{
    if (QDBusConnection::sessionBus().isConnected())
        return claimBusName();
    return claimSocket();
}

bool SingleInstance::claimBusName()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Taking the name is one step on the bus: of two launches, one wins.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> owned =
        bus.interface()->registerService(busName_, QDBusConnectionInterface::DontQueueService,
                                         QDBusConnectionInterface::DontAllowReplacement);
    if (!owned.isValid())
        return claimSocket(); // a bus that does not answer is as good as none
    if (owned.value() == QDBusConnectionInterface::ServiceRegistered) {
        busObject_ = new RaiseObject(
            id_, [this] { emit raiseRequested(); }, this);
        bus.registerVirtualObject(kObjectPath, busObject_);
        return true;
    }
    bus.call(QDBusMessage::createMethodCall(busName_, kObjectPath, id_, kRaise), QDBus::Block,
             kAnswerMs);
    return false;
}

bool SingleInstance::claimSocket()
{
    const QString path = socketPath(id_);
    // The lock makes the check and the listening one step; a lock whose
    // process is gone is taken over. It never ages: the first may run for weeks.
    lock_ = std::make_unique<QLockFile>(path + u".lock"_s);
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0)) {
        server_ = new QLocalServer(this);
        server_->setSocketOptions(QLocalServer::UserAccessOption);
        QLocalServer::removeServer(path); // a socket left by a crash
        if (!server_->listen(path))
            return true; // no one can reach us, but the lock still keeps the place
        connect(server_, &QLocalServer::newConnection, this, &SingleInstance::answer);
        return true;
    }
    lock_.reset();

    // Another instance holds the lock: ask it to show itself. It may still
    // be starting, before it listens.
    const QDeadlineTimer deadline(kAnswerMs);
    QLocalSocket socket;
    while (!deadline.hasExpired()) {
        socket.connectToServer(path);
        if (socket.waitForConnected(int(deadline.remainingTime())))
            break;
        QThread::msleep(50);
    }
    if (socket.state() == QLocalSocket::ConnectedState) {
        socket.write(kRaiseLine.data(), kRaiseLine.size());
        socket.waitForBytesWritten(int(deadline.remainingTime()));
        while (!socket.canReadLine() && socket.waitForReadyRead(int(deadline.remainingTime()))) {
        }
    }
    return false;
}

void SingleInstance::answer()
{
    while (QLocalSocket *client = server_->nextPendingConnection()) {
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        connect(client, &QLocalSocket::readyRead, this, [this, client] {
            if (!client->canReadLine())
                return;
            if (client->readLine() == kRaiseLine.toByteArray()) {
                client->write(kDoneLine.data(), kDoneLine.size());
                client->flush();
                emit raiseRequested();
            }
            client->disconnectFromServer();
        });
    }
}

} // namespace arvel
