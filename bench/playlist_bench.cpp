// Reads hostile 256 KiB playlist replies and prints, for each, the slowest
// of several reads: a playlist is read on the window's thread, so any of
// these must stay within a few milliseconds.
//
//   playlist_bench [REPEATS]

#include <QByteArray>
#include <QElapsedTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "playback/Playlist.h"

namespace {

// Upper limit in bytes for each generated reply: 262144.
constexpr qsizetype kSize = 256 * 1024;

// Appends whole units to head while one more still leaves room for tail, then adds tail, so the
// result stays within kSize and no unit is cut, provided head and tail fit by themselves. With
// "<asx>" and "<ref ", five bytes each, 52427 units fit and the reply is 262140 bytes. The unit
// must not be empty, or the loop would not end.
QByteArray repeated(QByteArrayView head, QByteArrayView unit, QByteArrayView tail = {})
{
    QByteArray data(head.data(), head.size());
    while (data.size() + unit.size() + tail.size() <= kSize)
        data.append(unit.data(), unit.size());
    data.append(tail.data(), tail.size());
    return data;
}

} // namespace

int main(int argc, char **argv)
{
    // Without an argument five reads are made. Text that is not a number converts to 0, which max
    // raises to one read.
    const int repeats = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 5;
    // The replies are built before any timer starts, so building them is not measured. The UTF-16
    // one passes its lengths, 12 and 10 bytes, because a view made from the plain literal would
    // end at the first zero byte.
    const std::vector<std::pair<const char *, QByteArray>> inputs = {
        {"asx <ref <ref ... never closed", repeated("<asx>", "<ref ")},
        {"asx <ref href= ... never closed", repeated("<asx>", "<ref href=")},
        {"asx unclosed quotes", repeated("<asx><ref href=\"", "\"<ref href=\"a ")},
        {"asx bare ampersands", repeated("<asx><entry><ref href=\"http://a/?", "&")},
        {"asx deep nesting", repeated("<asx>", "<entry>")},
        {"asx many refs", repeated("<asx>", "<ref href=\"http://a.example.net/x\"/>", "</asx>")},
        {"asx open comment", repeated("<asx><!--", "<ref href=\"http://a/\"/>")},
        {"xspf many tracks",
         repeated("<playlist><trackList>", "<track><location>http://a/x</location></track>")},
        {"xspf deep nesting", repeated("<playlist><trackList>", "<track xml:base=\"http://a/\">")},
        {"reference many lines", repeated("[Reference]\n", "Ref1=http://a.example.net/x\n")},
        {"m3u many lines", repeated("#EXTM3U\n", "http://a.example.net/x\n")},
        {"m3u one long line", repeated("#EXTM3U\nhttp://a/", "x")},
        {"pls bare cr", repeated("[playlist]\r", "File1=http://a.example.net/x\r")},
        {"utf-16 asx <ref <ref", repeated(QByteArrayView("\xFF\xFE<\0a\0s\0x\0>\0", 12),
                                          QByteArrayView("<\0r\0e\0f\0 \0", 10))},
    };
    const QUrl base(QStringLiteral("http://radio.example.net/list"));
    double worst = 0;
    for (const auto &[name, data] : inputs) {
        double slowest = 0;
        qsizetype entries = 0;
        for (int i = 0; i < repeats; ++i) {
            QElapsedTimer timer;
            timer.start();
            entries = arvel::parsePlaylist(data, base).entries.size();
            // Nanoseconds divided by 1e6 keep the fraction of a millisecond that elapsed() would
            // drop.
            slowest = std::max(slowest, double(timer.nsecsElapsed()) / 1e6);
        }
        worst = std::max(worst, slowest);
        // The size is rounded down: 262140 bytes print as 255 KiB.
        std::printf("playlist: %-34s %7.2f ms  (%lld KiB, %lld entries)\n", name, slowest,
                    static_cast<long long>(data.size() / 1024), static_cast<long long>(entries));
    }
    std::printf("playlist: worst of 256 KiB hostile inputs %.2f ms\n", worst);
    return 0;
}
