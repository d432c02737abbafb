#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QUrl>

#include "playback/StreamFailure.h"

namespace arvel {

// What the playback controller asks of a media library: open addresses,
// stop, set the volume; and what it hears back.
class PlaybackEngine : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Replaces what plays by these addresses, tried in order. Returns at once.
    virtual void open(const QList<QUrl> &addresses) = 0;
    virtual void stop() = 0;
    virtual void setVolume(int percent) = 0;

    // The address being read whose server answered, while nothing plays
    // yet; empty when no server has answered this open.
    virtual QUrl answered() const { return {}; }

signals:
    void opened();       // the stream is open and its format known
    void soundStarted(); // audio goes to the output
    void bufferingChanged(bool waiting, int percent);
    void titleChanged(const QByteArray &raw); // empty when the stream names none
    // Every address given to open() is done with. finite is true for a
    // stream of known length that played to its end.
    void ended(bool finite, const arvel::StreamFailure &failure);
    // One more request went to a station's server: an address tried, or the
    // library reconnecting by itself.
    void requested();
    // What plays lags behind the live broadcast (the program was frozen,
    // the machine slept): a new connection brings it back to live.
    void behindLive();
    // The sound output may work again (the sound server came back).
    void outputChanged();
};

} // namespace arvel
