#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

namespace arvel {

class PlaybackController;

// The player's volume across runs, in a small file of its own in the
// settings folder, beside Arvel.ini (whose content is fixed).
inline constexpr char kVolumeFileName[] = "Arvel-player.ini";

// The volume the file holds, 0 to 100; fallback when the file or the value
// is missing or unreadable.
int readVolume(const QString &path, int fallback = 100);
// False when the file could not be written (a read-only folder, say).
bool writeVolume(const QString &path, int percent);

// Gives the player the volume read from readPath, then writes each change
// to writePath a moment after it rests (a slider's drag is one change), and
// at the end.
class RememberedVolume : public QObject {
    Q_OBJECT

public:
    RememberedVolume(PlaybackController &player, const QString &readPath, const QString &writePath,
                     QObject *parent = nullptr);
    ~RememberedVolume() override;

    // Writes now what is still to be written.
    void save();

private:
    PlaybackController &player_;
    QString writePath_;
    QTimer delay_;
    bool pending_ = false;
};

} // namespace arvel
