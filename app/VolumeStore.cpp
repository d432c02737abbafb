#include "app/VolumeStore.h"

#include <algorithm>
#include <optional>

#include "model/state/SafeFile.h"
#include "model/state/SettingsLocation.h"
#include "playback/PlaybackController.h"

using namespace Qt::StringLiterals;

namespace arvel {

namespace {
// A drag of the slider is written once, when it rests.
constexpr int kWriteDelayMs = 1000;
// The file holds one short line; a longer one is not the program's.
constexpr std::int64_t kByteLimit = 4096;
constexpr QByteArrayView kSection = "[player]";
constexpr QByteArrayView kKey = "volume";
} // namespace

int readVolume(const QString &path, int fallback)
{
    const std::optional<QByteArray> content = readPlainFile(path, kByteLimit);
    if (!content)
        return fallback;
    // The INI form: "volume=" in the [player] section.
    bool inSection = false;
    for (const QByteArray &rawLine : content->split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.startsWith('[')) {
            inSection = line == kSection;
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (!inSection || equals < 0 || line.first(equals).trimmed() != kKey)
            continue;
        bool ok = false;
        const int volume = line.sliced(equals + 1).trimmed().toInt(&ok);
        return ok ? std::clamp(volume, 0, 100) : fallback;
    }
    return fallback;
}

bool writeVolume(const QString &path, int percent)
{
    if (!makeFolderOf(path))
        return false;
    // Written as the settings file is: whole or not at all, never through a link.
    return replaceFile(path, kSection.toByteArray() + '\n' + kKey.toByteArray() + '=' +
                                 QByteArray::number(std::clamp(percent, 0, 100)) + '\n');
}

RememberedVolume::RememberedVolume(PlaybackController &player, const QString &readPath,
                                   const QString &writePath, QObject *parent)
    : QObject(parent), player_(player), writePath_(writePath)
{
    player_.setVolume(readVolume(readPath, player_.volume()));
    delay_.setSingleShot(true);
    delay_.setInterval(kWriteDelayMs);
    connect(&delay_, &QTimer::timeout, this, &RememberedVolume::save);
    connect(&player_, &PlaybackController::volumeChanged, this, [this] {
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
