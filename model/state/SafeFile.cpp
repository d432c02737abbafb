/*
 * Reads, dates, replaces and tidies up small files, using system calls that do not follow a link
 * standing at the path itself. Replacing writes a new file in the same folder under a random
 * suffix and renames it over the old one, since a rename swaps files in one step only inside one
 * file system. A write cut short leaves its new file behind, and the clean-up knows it by the
 * suffix, so the making and the matching of names must agree.
 */
#include "model/state/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace arvel {

namespace {

constexpr char kSuffixLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// The clean-up's pattern spells this length as six question marks, so the two change together.
constexpr int kSuffixLength = 6;

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

bool isSuffixLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9');
}

// Opens a new file beside path, "<path>.XXXXXX", with the given mode
// (narrowed by the umask); -1 when the folder takes none.
int openBeside(const QString &path, mode_t mode, QByteArray &tempName)
{
    // A taken name draws a fresh suffix, up to 64 times; any other error ends the search at once.
    for (int attempt = 0; attempt < 64; ++attempt) {
        QByteArray name = encoded(path) + '.';
        // sizeof counts the closing zero byte, so 63 - 1 gives 62 and the index runs from 0 to 61.
        for (int i = 0; i < kSuffixLength; ++i)
            name += kSuffixLetters[QRandomGenerator::global()->bounded(
                static_cast<int>(sizeof(kSuffixLetters) - 1))];
        // O_EXCL makes the open fail when the name exists, even as a link, so an existing file is
        // never written into.
        const int fd =
            ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            tempName = name;
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

bool writeAll(int fd, const QByteArray &content)
{
    const char *data = content.constData();
    qsizetype left = content.size();
    while (left > 0) {
        // One call may take part of the data: if 4 of 10 bytes go, data moves on by 4 and left
        // becomes 6.
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        left -= written;
    }
    return true;
}

} // namespace

std::optional<QByteArray> readPlainFile(const QString &path, std::int64_t maxBytes)
{
    // Not blocking: a pipe of that name opens at once, and is then refused.
    const int fd = ::open(encoded(path).constData(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    QByteArray content;
    // A 40-byte file with a limit of 100 gives 40; a negative limit is raised to 0 below and
    // yields empty content, not nullopt.
    const std::int64_t wanted = std::min<std::int64_t>(maxBytes, info.st_size);
    content.resize(static_cast<qsizetype>(std::max<std::int64_t>(wanted, 0)));
    qsizetype got = 0;
    while (got < content.size()) {
        const ssize_t n =
            ::read(fd, content.data() + got, static_cast<size_t>(content.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break; // the file shrank since fstat
        got += n;
    }
    ::close(fd);
    content.truncate(got);
    return content;
}

std::optional<std::int64_t> plainFileChanged(const QString &path)
{
    struct stat info {};
    if (::lstat(encoded(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return std::int64_t(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
}

bool replaceFile(const QString &path, const QByteArray &content)
{
    const QByteArray target = encoded(path);
    mode_t mode = 0666;
    // Stays zeroed when nothing is at the path, so the S_ISREG test below is false and a new file
    // keeps the mode the umask leaves.
    struct stat old {};
    if (::lstat(target.constData(), &old) == 0) {
        if (S_ISREG(old.st_mode)) {
            // The file's own bits decide: root could replace it all the same.
            if ((old.st_mode & 0222) == 0 ||
                ::faccessat(AT_FDCWD, target.constData(), W_OK, AT_EACCESS) != 0)
                return false;
            mode = old.st_mode & 07777;
        } else if (!S_ISLNK(old.st_mode)) {
            return false;
        }
    }

    QByteArray temp;
    const int fd = openBeside(path, mode, temp);
    if (fd < 0)
        return false;
    // The old file's bits, which the umask would have narrowed.
    bool done = (S_ISREG(old.st_mode) ? ::fchmod(fd, mode) == 0 : true) && writeAll(fd, content) &&
                ::fsync(fd) == 0;
    // close comes first in the expression, so the descriptor goes even after a failed step, and an
    // error it reports still stops the rename.
    done = (::close(fd) == 0) && done;
    if (done)
        done = ::rename(temp.constData(), target.constData()) == 0;
    if (!done) {
        ::unlink(temp.constData());
        return false;
    }
    // The rename itself reaches the disk with its folder.
    const QByteArray folder = encoded(QFileInfo(path).absolutePath());
    if (const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

void removeWriteLeftovers(const QString &folder, const QString &name)
{
    const QDir dir(folder);
    const QStringList found =
        dir.entryList({name + u".??????"_s}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &entry : found) {
        // For a.ini the entry a.ini.Xy12Z9 leaves Xy12Z9: the 1 skips the dot.
        const QStringView suffix = QStringView(entry).sliced(name.size() + 1);
        if (!std::all_of(suffix.begin(), suffix.end(), isSuffixLetter))
            continue;
        const QByteArray path = encoded(dir.filePath(entry));
        struct stat info {};
        if (::lstat(path.constData(), &info) == 0 && S_ISREG(info.st_mode) &&
            info.st_uid == ::geteuid())
            ::unlink(path.constData());
    }
}

} // namespace arvel
