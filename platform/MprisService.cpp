/*
 * Puts a player on the D-Bus session as an MPRIS object, so that desktop media controls can read
 * and steer it. MprisService owns three adaptors as child objects: one describes the program, one
 * carries playback, and one answers property requests by looking the other two up. Commands from
 * the bus run through the adaptors to the MprisPlayer interface. In the other direction, update()
 * compares the player's state with the values last announced and broadcasts the differences.
 * Nothing is broadcast until registerOn() has succeeded, and that call also takes the first
 * snapshot to compare with.
 */
#include "platform/MprisService.h"

#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QMetaProperty>

#include <algorithm>
#include <cmath>

#include "playback/OutsideAddress.h"

using namespace Qt::StringLiterals;

namespace arvel {

namespace {

// Has to equal the interface name in PlayerAdaptor's class info: sendChanged() names it as the
// owner of the changed properties, and Status, Metadata and Volume all live there.
const QString kPlayerInterface = u"org.mpris.MediaPlayer2.Player"_s;

// org.mpris.MediaPlayer2: who the player is.
class RootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool CanSetFullscreen READ canSetFullscreen)
    Q_PROPERTY(bool Fullscreen READ fullscreen)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)

public:
    // The service is also the QObject parent. QtDBus finds adaptors among the children of the
    // exported object, and the parent deletes them, so service_ stays valid for the adaptor's
    // whole life.
    explicit RootAdaptor(MprisService *service) : QDBusAbstractAdaptor(service), service_(service)
    {
    }

    bool canQuit() const { return true; }
    bool canRaise() const { return true; }
    bool canSetFullscreen() const { return false; }
    bool fullscreen() const { return false; }
    bool hasTrackList() const { return false; }
    QString identity() const { return service_->identity(); }
    QString desktopEntry() const { return service_->desktopEntry(); }
    // Stream addresses, and playlist files of them.
    QStringList supportedUriSchemes() const { return outsideSchemes(); }
    QStringList supportedMimeTypes() const { return outsideMimeTypes(); }

public slots:
    void Raise() { service_->player().raise(); }
    void Quit() { service_->player().quit(); }

private:
    MprisService *service_;
};

// org.mpris.MediaPlayer2.Player: what plays and how to steer it.
class PlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(bool CanGoNext READ canControl)
    Q_PROPERTY(bool CanGoPrevious READ canControl)
    Q_PROPERTY(bool CanPlay READ canControl)
    Q_PROPERTY(bool CanPause READ canControl)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ canControl)

public:
    explicit PlayerAdaptor(MprisService *service) : QDBusAbstractAdaptor(service), service_(service)
    {
    }

    QString playbackStatus() const { return service_->playbackStatus(); }
    // Serves Rate, MinimumRate and MaximumRate alike; equal limits tell clients that the speed is
    // fixed.
    double rate() const { return 1.0; }
    QVariantMap metadata() const { return service_->metadata(); }
    double volume() const { return service_->player().volume(); }
    // Set from the bus through PropertiesAdaptor, which sees what was sent.
    void setVolume(double volume)
    {
        // A value that came through PropertiesAdaptor::Set() is already within 0..1 and passes
        // this second check unchanged.
        if (const std::optional<double> accepted = mprisVolume(volume)) {
            service_->player().setVolume(*accepted);
            // Announces the new volume at once, including to the client that set it.
            service_->update();
        }
    }
    qlonglong position() const { return 0; } // a live stream has no position
    bool canControl() const { return true; }
    bool canSeek() const { return false; }

public slots:
    void Play() { act(&MprisPlayer::play); }
    void Pause() { act(&MprisPlayer::pause); }
    void Stop() { act(&MprisPlayer::stop); }
    void PlayPause()
    {
        // The choice is made from the status at the moment of the call: Playing leads to pause(),
        // any other status to play().
        act(service_->player().status() == MprisPlayer::Status::Playing ? &MprisPlayer::pause
                                                                        : &MprisPlayer::play);
    }
    void Next() { act(&MprisPlayer::next); }
    void Previous() { act(&MprisPlayer::previous); }
    // Seeking does nothing, in line with CanSeek being false. The slots still exist because the
    // interface defines these methods.
    void Seek(qlonglong) {}
    void SetPosition(const QDBusObjectPath &, qlonglong) {}
    // Unlike the commands that go through act(), this sends no update itself; what the new address
    // changes is announced at the next update().
    void OpenUri(const QString &uri) { service_->player().openUri(uri); }

signals:
    void Seeked(qlonglong position);

private:
    // Runs one player command and then compares states, so a change that the command makes
    // immediately is broadcast before the bus call returns. A change that comes later needs its
    // own update() from the program.
    void act(void (MprisPlayer::*command)())
    {
        (service_->player().*command)();
        service_->update();
    }

    MprisService *service_;
};

// org.freedesktop.DBus.Properties, answered here before QtDBus's own: that
// one converts a value to the property's type first, so a string "0.5" or
// true would pass as a number. Get and GetAll read the other adaptors.
class PropertiesAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.DBus.Properties")
    // QtDBus lists this interface itself; listed here too it would show twice.
    Q_CLASSINFO("D-Bus Introspection", " ")

public:
    explicit PropertiesAdaptor(MprisService *service)
        : QDBusAbstractAdaptor(service), service_(service)
    {
    }

public slots:
    // QtDBus fills in the trailing QDBusMessage with the incoming call; it is not part of the
    // method's signature on the bus. An unknown interface gives index -1 as well and gets the same
    // error as an unknown name.
    QDBusVariant Get(const QString &interface, const QString &name, const QDBusMessage &call)
    {
        const QObject *adaptor = adaptorOf(interface);
        const int index = adaptor ? adaptor->metaObject()->indexOfProperty(name.toUtf8()) : -1;
        if (index < 0) {
            refuse(call, QDBusError::UnknownProperty, u"No such property"_s);
            return {};
        }
        return QDBusVariant(adaptor->metaObject()->property(index).read(adaptor));
    }

    QVariantMap GetAll(const QString &interface, const QDBusMessage &call)
    {
        const QObject *adaptor = adaptorOf(interface);
        if (!adaptor) {
            refuse(call, QDBusError::UnknownInterface, u"No such interface"_s);
            return {};
        }
        QVariantMap all;
        const QMetaObject *meta = adaptor->metaObject();
        // Starting at propertyOffset() leaves out what the adaptor inherits, such as QObject's
        // objectName, which is no part of the D-Bus interface.
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i)
            all.insert(QString::fromLatin1(meta->property(i).name()),
                       meta->property(i).read(adaptor));
        return all;
    }

    // Checks run from the property's existence, through its being writable, to the value, so each
    // mistake gets its own error. For Volume, 1.5 is written as 1.0, while the string "0.5" is
    // refused with InvalidArgs.
    void Set(const QString &interface, const QString &name, const QDBusVariant &value,
             const QDBusMessage &call)
    {
        QObject *adaptor = adaptorOf(interface);
        const int index = adaptor ? adaptor->metaObject()->indexOfProperty(name.toUtf8()) : -1;
        if (index < 0) {
            refuse(call, QDBusError::UnknownProperty, u"No such property"_s);
            return;
        }
        const QMetaProperty property = adaptor->metaObject()->property(index);
        if (!property.isWritable()) {
            refuse(call, QDBusError::PropertyReadOnly, u"The property cannot be set"_s);
            return;
        }
        // Volume is the only property that can be set.
        const std::optional<double> volume = mprisVolume(value.variant());
        if (!volume) {
            refuse(call, QDBusError::InvalidArgs, u"Volume is a number from 0 to 1"_s);
            return;
        }
        // Ends in PlayerAdaptor::setVolume(), which passes the value to the player and calls
        // update().
        property.write(adaptor, *volume);
    }

private:
    QObject *adaptorOf(const QString &interface) const
    {
        // The service may have children that are not adaptors, so each is tested by type and class
        // info before its name is compared. This adaptor skips itself, so asking for the
        // properties of the Properties interface finds nothing.
        for (QObject *child : service_->children()) {
            const QMetaObject *meta = child->metaObject();
            const int info = meta->indexOfClassInfo("D-Bus Interface");
            if (child != this && qobject_cast<QDBusAbstractAdaptor *>(child) && info >= 0 &&
                interface == QLatin1StringView(meta->classInfo(info).value()))
                return child;
        }
        return nullptr;
    }

    void refuse(const QDBusMessage &call, QDBusError::ErrorType type, const QString &why) const
    {
        // Without this QtDBus would also send the slot's ordinary return value, and the caller
        // would get a second reply after the error.
        call.setDelayedReply(true);
        service_->connection().send(call.createErrorReply(type, why));
    }

    MprisService *service_;
};

} // namespace

std::optional<double> mprisVolume(const QVariant &sent)
{
    switch (sent.typeId()) {
    case QMetaType::Double:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        break;
    default:
        return std::nullopt; // strings, booleans, containers
    }
    // NaN has to be sorted out before the clamp: its comparisons are all false, so std::clamp
    // would hand it back unchanged.
    const double volume = sent.toDouble();
    if (std::isnan(volume))
        return std::nullopt;
    // Players take a value below 0 as silence; this one cannot go above full.
    return std::clamp(volume, 0.0, 1.0);
}

// The player is kept by reference and must live as long as bus calls or update() can reach the
// service. QDBusConnection has no default constructor, so bus_ starts as a placeholder until
// registerOn() replaces it.
MprisService::MprisService(MprisPlayer &player, const QString &identity,
                           const QString &desktopEntry, const QString &artUrl, QObject *parent)
    : QObject(parent), player_(player), identity_(identity), desktopEntry_(desktopEntry),
      artUrl_(artUrl), bus_(QString())
{
    // No pointers are kept: the adaptors belong to this object as children, and they exist before
    // registerOn() exports them.
    new RootAdaptor(this);
    new PlayerAdaptor(this);
    new PropertiesAdaptor(this);
}

MprisService::~MprisService()
{
    // Runs while the adaptors still exist; QObject's destructor deletes them only afterwards.
    unregister();
}

void MprisService::unregister()
{
    // Makes repeated calls harmless, such as the destructor's after a registration that never
    // happened.
    if (!registered_)
        return;
    bus_.unregisterObject(QLatin1StringView(kObjectPath));
    // Giving up the name is a request to the bus, so it is made only while the connection is up.
    // Removing the object is local to the connection and is done either way.
    if (bus_.isConnected())
        bus_.unregisterService(serviceName_);
    registered_ = false;
}

bool MprisService::registerOn(const QDBusConnection &bus, const QString &serviceName)
{
    // A live registration is left alone and reported as false. One whose bus has gone down passes
    // this test and is replaced below.
    if (!bus.isConnected() || (registered_ && bus_.isConnected()))
        return false;
    // The object leaves a bus that went away, for the one that came back.
    unregister();
    bus_ = bus;
    // The object is exported before the name is taken, so a client that sees the name appear
    // already finds the object behind it.
    if (!bus_.registerObject(QLatin1StringView(kObjectPath), this, QDBusConnection::ExportAdaptors))
        return false;
    if (!bus_.registerService(serviceName)) {
        // Takes the export back, so a failed attempt leaves nothing at the path and a later one
        // can start afresh.
        bus_.unregisterObject(QLatin1StringView(kObjectPath));
        return false;
    }
    serviceName_ = serviceName;
    registered_ = true;
    // The current state becomes the baseline, so the first update() sends only what changed since
    // registration. Clients read the starting values with Get or GetAll.
    lastStatus_ = playbackStatus();
    lastMetadata_ = metadata();
    lastVolume_ = player_.volume();
    return true;
}

QString MprisService::playbackStatus() const
{
    // Only two of the MPRIS states are reported; "Paused" is never sent, since the player has no
    // such status.
    return player_.status() == MprisPlayer::Status::Playing ? u"Playing"_s : u"Stopped"_s;
}

QVariantMap MprisService::metadata() const
{
    // One copy serves the whole map, so its fields all come from the same call to the player.
    const MprisPlayer::Track track = player_.track();
    QVariantMap map;
    if (track.station.isEmpty()) {
        map.insert(u"mpris:trackid"_s, QVariant::fromValue(QDBusObjectPath(
                                           u"/org/mpris/MediaPlayer2/TrackList/NoTrack"_s)));
        return map;
    }
    // One id per station address: a new title on the same station is the same "track".
    const QString id = QString::number(qHash(track.url), 16);
    map.insert(u"mpris:trackid"_s,
               QVariant::fromValue(QDBusObjectPath(u"/org/mpris/MediaPlayer2/station/s"_s + id)));
    map.insert(u"xesam:title"_s, track.title);
    // MPRIS defines the artist as a list of strings, hence a list with one entry.
    map.insert(u"xesam:artist"_s, QStringList{track.station});
    map.insert(u"xesam:album"_s, track.section);
    map.insert(u"xesam:url"_s, track.url);
    if (!artUrl_.isEmpty())
        map.insert(u"mpris:artUrl"_s, artUrl_);
    return map;
}

void MprisService::update()
{
    // Leaves the last values untouched too; registerOn() sets them afresh.
    if (!registered_)
        return;
    // Gathers all differences into one signal. If the volume went from 0.5 to 0.7 and nothing else
    // moved, it holds Volume alone, and a second call straight after sends nothing.
    QVariantMap changed;
    const QString status = playbackStatus();
    if (status != lastStatus_) {
        lastStatus_ = status;
        changed.insert(u"PlaybackStatus"_s, status);
    }
    const QVariantMap meta = metadata();
    // The map is compared and sent as a whole, so a new title alone sends every metadata entry
    // again.
    if (meta != lastMetadata_) {
        lastMetadata_ = meta;
        changed.insert(u"Metadata"_s, meta);
    }
    const double volume = player_.volume();
    if (volume != lastVolume_) {
        lastVolume_ = volume;
        changed.insert(u"Volume"_s, volume);
    }
    if (!changed.isEmpty())
        sendChanged(changed);
}

void MprisService::sendChanged(const QVariantMap &changed)
{
    QDBusMessage signal =
        QDBusMessage::createSignal(QLatin1StringView(kObjectPath),
                                   u"org.freedesktop.DBus.Properties"_s, u"PropertiesChanged"_s);
    // The order is fixed by the standard signal: interface, changed values, then names of
    // properties changed without a value. The last list is empty because new values are always
    // included.
    signal << kPlayerInterface << changed << QStringList();
    bus_.send(signal);
}

} // namespace arvel

#include "MprisService.moc"
