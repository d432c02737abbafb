#include "app/VolumeStore.h"

#include <QFileInfo>
#include <QSettings>

#include <algorithm>

#include "app/SettingsLocation.h"
#include "platform/MediaPlayer.h"

using namespace Qt::StringLiterals;

namespace arvel {

namespace {
const QString kKey = u"player/volume"_s;
// A drag of the slider is written once, when it rests.
constexpr int kWriteDelayMs = 1000;
} // namespace

int readVolume(const QString &path, int fallback)
{
    if (!QFileInfo::exists(path))
        return fallback;
    const QSettings file(path, QSettings::IniFormat);
    bool ok = false;
    const int volume = file.value(kKey).toInt(&ok);
    return ok ? std::clamp(volume, 0, 100) : fallback;
}

bool writeVolume(const QString &path, int percent)
{
    if (!makeFolderOf(path))
        return false;
    QSettings file(path, QSettings::IniFormat);
    file.setValue(kKey, std::clamp(percent, 0, 100));
    file.sync();
    return file.status() == QSettings::NoError;
}

RememberedVolume::RememberedVolume(MediaPlayer &player, const QString &readPath,
                                   const QString &writePath, QObject *parent)
    : QObject(parent), player_(player), writePath_(writePath)
{
    player_.setVolume(readVolume(readPath, player_.volume()));
    delay_.setSingleShot(true);
    delay_.setInterval(kWriteDelayMs);
    connect(&delay_, &QTimer::timeout, this, &RememberedVolume::save);
    connect(&player_, &MediaPlayer::volumeChanged, this, [this] {
        pending_ = true;
        delay_.start();
    });
}

RememberedVolume::~RememberedVolume()
{
    save();
}

void RememberedVolume::save()
{
    delay_.stop();
    if (!pending_)
        return;
    pending_ = false;
    writeVolume(writePath_, player_.volume());
}

} // namespace arvel
