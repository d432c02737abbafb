#include "platform/SingleInstance.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace arvel {

namespace {

const QString kObjectPath = u"/"_s;
const QString kRaise = u"Raise"_s;
constexpr QByteArrayView kRaiseLine = "raise\n";
// "open ", the address with "%", control bytes and DEL escaped as %XX, "\n".
constexpr QByteArrayView kOpenPrefix = "open ";
constexpr QByteArrayView kDoneLine = "ok\n";
// The longest line of the exchange.
constexpr qint64 kLineLimit = 5 + 3 * SingleInstance::kMaxAddressBytes + 1;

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

// A folder of this user's alone: not a link, owned by them, closed to others.
bool privateFolder(const QString &path)
{
    if (!QDir::isAbsolutePath(path))
        return false;
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

QString userName()
{
    if (const passwd *user = ::getpwuid(::geteuid()))
        return QFile::decodeName(user->pw_name);
    return QString::number(::geteuid());
}

// The address as one line of the exchange; empty when it is too long.
QByteArray openLine(const QString &address)
{
    const QByteArray bytes = address.toUtf8();
    if (bytes.size() > SingleInstance::kMaxAddressBytes)
        return {};
    QByteArray kept; // printable ASCII and the bytes of other characters
    for (int c = 0x20; c < 0x100; ++c)
        if (c != '%' && c != 0x7f)
            kept.append(char(c));
    return kOpenPrefix.toByteArray() + bytes.toPercentEncoding(kept) + '\n';
}

// The address a line hands over, if it is one: valid UTF-8, no NUL, as an
// address from the bus must be.
std::optional<QString> addressOf(const QByteArray &line)
{
    if (!line.startsWith(kOpenPrefix) || !line.endsWith('\n'))
        return std::nullopt;
    const QByteArray escaped = line.mid(kOpenPrefix.size()).chopped(1);
    for (const char c : escaped)
        if (uchar(c) < 0x20 || c == 0x7f)
            return std::nullopt;
    const QByteArray bytes = QByteArray::fromPercentEncoding(escaped);
    if (bytes.size() > SingleInstance::kMaxAddressBytes || bytes.contains('\0'))
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString address = utf8(bytes);
    if (utf8.hasError())
        return std::nullopt;
    return address;
}

} // namespace

SingleInstance::SingleInstance(const QString &id, const QString &busName, Waits waits,
                               QObject *parent)
    : QObject(parent), id_(id), busName_(busName.isEmpty() ? id : busName), waits_(waits),
      bus_(QString())
{
}

SingleInstance::~SingleInstance()
{
    if (server_)
        server_->close(); // removes the socket file
    if (busObject_ && bus_.isConnected())
        bus_.unregisterService(busName_);
    if (lockFd_ >= 0)
        ::close(lockFd_); // the file stays: removing it could let two launches lock two files
}

QString SingleInstance::runtimeFolder()
{
    if (const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR"); privateFolder(runtime))
        return QDir::cleanPath(runtime);
    // Where the session would have pointed, so that a launch without the
    // variable finds one started with it.
    if (const QString session = u"/run/user/"_s + QString::number(::geteuid());
        privateFolder(session))
        return session;
    // Another user may have made it first: then it is not used, and the
    // user's cache folder serves.
    const QString own = QDir::tempPath() + u"/runtime-"_s + fileNamePart(userName());
    ::mkdir(QFile::encodeName(own).constData(), 0700);
    if (privateFolder(own))
        return own;
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (!QDir::isAbsolutePath(cache))
        cache = QDir::homePath() + u"/.cache"_s;
    const QString inCache = QDir::cleanPath(cache) + u"/arvel"_s;
    QDir().mkpath(cache);
    ::mkdir(QFile::encodeName(inCache).constData(), 0700);
    return privateFolder(inCache) ? inCache : QString();
}

QString SingleInstance::socketPath(const QString &id)
{
    const QString folder = runtimeFolder();
    if (folder.isEmpty())
        return {};
    // Per display.
    QString display = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (display.isEmpty())
        display = qEnvironmentVariable("DISPLAY");
    return folder + u'/' + id + u'.' + fileNamePart(display) + u".socket"_s;
}

bool SingleInstance::claim(const QString &address)
{
    const QString path = socketPath(id_);
    // Without a private folder there is no lock: better a second window
    // than none.
    if (!path.isEmpty() && !lock(path + u".lock"_s)) {
        askToRaise(path, address);
        return false;
    }
    if (claimBusName(QDBusConnection::sessionBus()) == Bus::Taken) {
        // An instance whose runtime folder is another one.
        if (lockFd_ >= 0) {
            ::close(lockFd_);
            lockFd_ = -1;
        }
        askToRaise({}, address);
        return false;
    }
    if (!path.isEmpty())
        listen(path);
    claimed_ = true;
    return true;
}

bool SingleInstance::lock(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    int fd = -1;
    for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
        fd = ::open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
        // A link in the lock's place is never followed; the folder is the
        // user's own, so it goes.
        if (fd < 0 && errno == ELOOP)
            ::unlink(name.constData());
    }
    if (fd < 0)
        return true; // cannot tell: start
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return true;
    }
    // Held for the whole run; the system drops it with the process, crash or not.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        lockFd_ = fd;
        return true;
    }
    const bool busy = errno == EWOULDBLOCK;
    ::close(fd);
    return !busy;
}

void SingleInstance::rejoin(const QDBusConnection &bus)
{
    if (!claimed_)
        return;
    if (busObject_) {
        bus_.unregisterObject(kObjectPath);
        delete busObject_;
        busObject_ = nullptr;
    }
    claimBusName(bus);
}

SingleInstance::Bus SingleInstance::claimBusName(QDBusConnection bus)
{
    if (!bus.isConnected())
        return Bus::None;
    // Taking the name is one step on the bus: of two launches, one wins.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> owned =
        bus.interface()->registerService(busName_, QDBusConnectionInterface::DontQueueService,
                                         QDBusConnectionInterface::DontAllowReplacement);
    if (!owned.isValid())
        return Bus::None; // a bus that does not answer is as good as none
    if (owned.value() != QDBusConnectionInterface::ServiceRegistered)
        return Bus::Taken;
    bus_ = bus;
    busObject_ = new RaiseObject(
        id_, [this] { emit raiseRequested(); }, this);
    bus.registerVirtualObject(kObjectPath, busObject_);
    return Bus::Owned;
}

void SingleInstance::listen(const QString &path)
{
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    server_->setMaxPendingConnections(kMaxClients);
    QLocalServer::removeServer(path); // a socket left by a crash: the lock is ours
    if (!server_->listen(path))
        return; // no one can reach us, but the lock still keeps the place
    connect(server_, &QLocalServer::newConnection, this, qOverload<>(&SingleInstance::answer));
}

void SingleInstance::answer()
{
    while (QLocalSocket *client = server_->nextPendingConnection()) {
        if (clients_ >= kMaxClients) {
            client->abort();
            client->deleteLater();
            continue;
        }
        ++clients_;
        connect(client, &QObject::destroyed, this, [this] { --clients_; });
        answer(client);
    }
}

void SingleInstance::answer(QLocalSocket *client)
{
    // One short line, soon: nothing a client sends grows past the line's
    // size, and a client that lingers is dropped.
    client->setReadBufferSize(kLineLimit);
    const auto drop = [client] {
        client->abort();
        client->deleteLater();
    };
    QTimer::singleShot(waits_.clientMs, client, drop);
    connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
    connect(client, &QLocalSocket::readyRead, this, [this, client, drop] {
        if (!client->canReadLine()) {
            if (client->bytesAvailable() >= kLineLimit)
                drop();
            return;
        }
        // (readLine keeps a byte of its size for a NUL.)
        const QByteArray line = client->readLine(kLineLimit + 1);
        const std::optional<QString> address = addressOf(line);
        const bool raise = line == kRaiseLine.toByteArray() || address;
        if (raise) {
            client->write(kDoneLine.data(), kDoneLine.size());
            client->flush();
        }
        client->disconnectFromServer();
        client->deleteLater();
        if (raise)
            emit raiseRequested();
        if (address)
            emit openRequested(*address);
    });
}

void SingleInstance::askToRaise(const QString &path, const QString &address)
{
    // An address too long for the line is not handed over; the window shows.
    QByteArray request = address.isEmpty() ? QByteArray() : openLine(address);
    const bool opening = !request.isEmpty();
    if (!opening)
        request = kRaiseLine.toByteArray();
    const QDeadlineTimer deadline(waits_.answerMs);
    if (!path.isEmpty()) {
        // The first may still be starting, before it listens; the bus keeps
        // some of the time.
        const QDeadlineTimer connectDeadline(waits_.answerMs / 2);
        QLocalSocket socket;
        socket.setReadBufferSize(kLineLimit);
        while (!connectDeadline.hasExpired()) {
            socket.connectToServer(path);
            if (socket.waitForConnected(int(std::max<qint64>(connectDeadline.remainingTime(), 1))))
                break;
            socket.abort();
            QThread::msleep(50);
        }
        if (socket.state() == QLocalSocket::ConnectedState) {
            socket.write(request);
            socket.waitForBytesWritten(int(std::max<qint64>(deadline.remainingTime(), 1)));
            while (!socket.canReadLine() && socket.bytesAvailable() < kLineLimit &&
                   !deadline.hasExpired() &&
                   socket.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 1)))) {
            }
            if (socket.canReadLine() && socket.readLine(kLineLimit) == kDoneLine.toByteArray()) {
                handedOver_ = opening;
                return;
            }
        }
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected() && !deadline.hasExpired())
        bus.call(QDBusMessage::createMethodCall(busName_, kObjectPath, id_, kRaise), QDBus::Block,
                 int(std::max<qint64>(deadline.remainingTime(), 1)));
}

} // namespace arvel
