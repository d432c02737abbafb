// Plays one address through the player as the program makes it (its
// controller on the media library) and prints, on the monotonic clock, when
// play() was called and each state it went through; at the end the CPU time
// used while playing and the resident memory.
// Driven by bench/bench.py (its player part), which listens to the sound it makes.
//
//   player_bench URL SECONDS

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <chrono>
#include <clocale>
#include <cstdio>

#include <sys/resource.h>

#include "ResidentMemory.h"
#include "playback/Player.h"

using namespace Qt::StringLiterals;

namespace {

double now()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    if (argc < 3) {
        std::fprintf(stderr, "usage: player_bench URL SECONDS\n");
        return 2;
    }
    const QString address = QString::fromLocal8Bit(argv[1]);
    const int seconds = QByteArray(argv[2]).toInt();

    using State = arvel::PlaybackController::State;
    const auto player = arvel::makePlayer({});
    double playingSince = 0;
    double cpuAtPlaying = 0;
    QObject::connect(player.get(), &arvel::PlaybackController::stateChanged, [&](State state) {
        std::printf("state %d %.6f %s\n", int(state), now(), qPrintable(player->statusText()));
        std::fflush(stdout);
        if (state == State::Playing && playingSince == 0) {
            playingSince = now();
            cpuAtPlaying = cpuSeconds();
        }
    });
    QTimer::singleShot(0, [&] {
        std::printf("play %.6f\n", now());
        std::fflush(stdout);
        const double before = now();
        player->play(address);
        std::printf("returned %.6f\n", now() - before);
        std::fflush(stdout);
    });
    QTimer::singleShot(seconds * 1000, [&] {
        if (playingSince > 0)
            std::printf("cpu %.2f %%\n",
                        100 * (cpuSeconds() - cpuAtPlaying) / (now() - playingSince));
        std::printf("rss %ld KiB\n", residentKiB());
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    return QCoreApplication::exec();
}
