#pragma once

#include <QObject>
#include <QString>

#include "platform/MprisService.h"
#include "playback/PlaybackController.h"

class QDBusConnection;

namespace arvel {

class RemoteDoor;
class RemoteWindow;

// The bus name of the program's MPRIS2 object.
QString mprisBusName();

// The program as the desktop's media controls see it: what the controller
// plays, and its volume; the commands pass the remote door.
class MprisBridge : public QObject, public MprisPlayer {
    Q_OBJECT

public:
    MprisBridge(PlaybackController &player, RemoteWindow &window, RemoteDoor &door,
                QObject *parent = nullptr);
    ~MprisBridge() override;

    // Puts the MPRIS2 object on the bus under mprisBusName(); false when
    // there is no bus.
    bool registerOn(const QDBusConnection &bus);

    static Status statusOf(PlaybackController::State state);

    Status status() const override;
    Track track() const override;
    double volume() const override;
    void setVolume(double volume) override;
    void play() override;
    void pause() override;
    void stop() override;
    void next() override;
    void previous() override;
    void raise() override;
    void quit() override;
    void openUri(const QString &uri) override;

private:
    void stateChanged(PlaybackController::State state);
    bool currentStationPlays(const QString &address) const;

    PlaybackController &player_;
    RemoteWindow &window_;
    RemoteDoor &door_;
    MprisService *service_ = nullptr;
    // The station of the last play, as it was chosen.
    QString station_;
    QString section_;
    QString url_;
};

} // namespace arvel
