#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace arvel {

// What the program offers the desktop's media controls (panel widgets, media
// keys, playerctl). A live stream has no pause: the program decides what
// Pause means.
class MprisPlayer {
public:
    enum class Status { Stopped, Playing };

    struct Track {
        QString title;   // the stream's title, else the station's name
        QString station; // empty before the first play
        QString section;
        QString url;
    };

    virtual ~MprisPlayer() = default;

    virtual Status status() const = 0;
    virtual Track track() const = 0;
    virtual double volume() const = 0; // 0 to 1
    virtual void setVolume(double volume) = 0;

    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual void next() = 0;
    virtual void previous() = 0;
    virtual void raise() = 0;
    virtual void quit() = 0;
    // A stream address or a playlist file to play.
    virtual void openUri(const QString &uri) = 0;
};

// A Volume as sent over the bus, as the player takes it: a number, held to
// 0..1; none for NaN and for what is not a number (a string, a boolean).
std::optional<double> mprisVolume(const QVariant &sent);

// The MPRIS2 object on a session bus: org.mpris.MediaPlayer2 and its Player
// interface at /org/mpris/MediaPlayer2. The program tells it when something
// changed; the service sends PropertiesChanged for what really did.
class MprisService : public QObject {
    Q_OBJECT

public:
    static constexpr char kObjectPath[] = "/org/mpris/MediaPlayer2";

    // identity: the player's human name; desktopEntry: the desktop file's id
    // without ".desktop"; artUrl: a picture of the program, may be empty.
    MprisService(MprisPlayer &player, const QString &identity, const QString &desktopEntry,
                 const QString &artUrl, QObject *parent = nullptr);
    ~MprisService() override;

    // Exports the object and takes the bus name; false when the bus is not
    // there, the name is taken, or the object is on a bus that is up.
    bool registerOn(const QDBusConnection &bus, const QString &serviceName);
    bool isRegistered() const { return registered_; }

    // Call after the player's status, track or volume may have changed.
    void update();

    MprisPlayer &player() const { return player_; }
    QString identity() const { return identity_; }
    QString desktopEntry() const { return desktopEntry_; }

    QString playbackStatus() const;
    QVariantMap metadata() const;
    QDBusConnection connection() const { return bus_; }

private:
    void unregister();
    void sendChanged(const QVariantMap &changed);

    MprisPlayer &player_;
    QString identity_;
    QString desktopEntry_;
    QString artUrl_;
    QDBusConnection bus_;
    QString serviceName_;
    bool registered_ = false;
    QString lastStatus_;
    QVariantMap lastMetadata_;
    double lastVolume_ = -1;
};

} // namespace arvel
