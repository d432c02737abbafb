#pragma once

#include <QObject>
#include <QString>

#include "platform/MprisService.h"
#include "playback/PlaybackController.h"

class QDBusConnection;
class QWidget;

namespace arvel {

class frmForma;
class MediaPlayer;

// The bus name of the program's MPRIS2 object.
QString mprisBusName();

// The program as the desktop's media controls see it: what the player box
// plays, steered the way the window's own keys and buttons steer it.
class MprisBridge : public QObject, public MprisPlayer {
    Q_OBJECT

public:
    explicit MprisBridge(frmForma &forma, QObject *parent = nullptr);
    ~MprisBridge() override;

    // Puts the MPRIS2 object on the bus under mprisBusName(); false when
    // there is no bus.
    bool registerOn(const QDBusConnection &bus);
    MprisService &service() const { return *service_; }

    // The keyboard's media keys, while the window has the focus.
    void bindMediaKeys(QWidget &window);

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

    void playPause();
    void toggleMute();
    void stepVolume(int percent);

private:
    MediaPlayer &player() const;
    void stateChanged(PlaybackController::State state);
    bool currentStationPlays(const QString &address) const;
    void step(int keyCode);

    frmForma &forma_;
    MprisService *service_ = nullptr;
    // The station of the last play, as it was chosen.
    QString station_;
    QString section_;
    QString url_;
    int volumeBeforeMute_ = -1;
};

} // namespace arvel
