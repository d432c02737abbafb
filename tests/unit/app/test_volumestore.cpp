// The volume kept across runs in its own small file.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "app/VolumeStore.h"
#include "playback/PlaybackController.h"
#include "playback/PlaybackFakes.h"
#include "support/ChildProcess.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace arvel;
using arvel::test::limitFileSize;

// Exercises writeVolume() and readVolume() on real files, then RememberedVolume, which ties them
// to a player. The tests put something at path(), a plain file, link, pipe, folder or nothing,
// call one of the two functions, and look at the result and at what is left on disk. A read that
// fails shows as the fallback passed in, so each test picks a fallback that differs from the value
// a wrong read would give. The tests share one temporary folder, and init() clears path() before
// each row.
class VolumeStoreTest : public QObject {
    Q_OBJECT

    QTemporaryDir folder_;
    QString path() const { return folder_.filePath(QString::fromLatin1(kVolumeFileName)); }

    static QByteArray readAll(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    void writeFile(const QByteArray &content)
    {
        QFile file(path());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

private slots:
    void init()
    {
        QVERIFY(folder_.isValid());
        // Takes away a file, a pipe or a link, but not a folder, which the next line handles. In
        // this order a link is gone before the recursive removal, which therefore cannot reach its
        // target.
        QFile::remove(path());
        QDir(path()).removeRecursively();
    }

    void roundTrip_data()
    {
        QTest::addColumn<int>("written");
        QTest::addColumn<int>("read");
        QTest::newRow("silent") << 0 << 0;
        QTest::newRow("some") << 35 << 35;
        QTest::newRow("full") << 100 << 100;
        // Volumes are held to 0 to 100 over the round trip: 250 comes back as 100, and -4 below as
        // 0.
        QTest::newRow("too loud") << 250 << 100;
        QTest::newRow("below silent") << -4 << 0;
    }
    void roundTrip()
    {
        QFETCH(int, written);
        QFETCH(int, read);
        QVERIFY(writeVolume(path(), written));
        // 77 is none of the expected values, so a read that fell back could not pass for a good
        // one.
        QCOMPARE(readVolume(path(), 77), read);
    }

    void unreadableFilesGiveTheFallback_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("no such key") << QByteArray("[player]\nother=5\n");
        QTest::newRow("not a number") << QByteArray("[player]\nvolume=loud\n");
        // The length is given because the content starts with a zero byte, at which a plain C
        // string would end.
        QTest::newRow("binary") << QByteArray("\0\xff\xfe[player", 9);
    }
    void unreadableFilesGiveTheFallback()
    {
        QFETCH(QByteArray, content);
        writeFile(content);
        QCOMPARE(readVolume(path(), 64), 64);
    }

    void missingFileGivesTheFallback() { QCOMPARE(readVolume(path(), 42), 42); }

    // The bytes earlier versions wrote, so that their files read the same.
    void writesTheIniForm()
    {
        QVERIFY(writeVolume(path(), 35));
        QCOMPARE(readAll(path()), QByteArray("[player]\nvolume=35\n"));
        // The key counts only under [player], so 5 is passed over for 45; CRLF line ends and
        // spaces round the equals sign are accepted.
        writeFile("[General]\nvolume=5\n\n[player]\r\nvolume = 45\r\n");
        QCOMPARE(readVolume(path(), 64), 45);
    }

    // Only a plain file of the program's size is read: nothing waits for a
    // writer, follows a link or reads a huge file whole.
    void hostileFilesGiveTheFallback_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("read");
        QTest::newRow("named pipe") << u"pipe"_s << 64;
        QTest::newRow("link to a volume file") << u"link"_s << 64;
        QTest::newRow("link to an endless device") << u"device"_s << 64;
        QTest::newRow("folder") << u"folder"_s << 64;
        QTest::newRow("huge, the value at its end") << u"huge-end"_s << 64;
        // Size alone does not refuse a file: a value at the start is found, while one past 4 GiB,
        // in the row above, is out of reach.
        QTest::newRow("huge, the value first") << u"huge-start"_s << 30;
    }
    void hostileFilesGiveTheFallback()
    {
        QFETCH(QString, kind);
        QFETCH(int, read);
        const QString other = folder_.filePath(u"other.ini"_s);
        // A reader that followed the link would return this 30 instead of the fallback 64.
        QVERIFY(writeVolume(other, 30));
        if (kind == u"pipe")
            QCOMPARE(::mkfifo(QFile::encodeName(path()).constData(), 0600), 0);
        else if (kind == u"link")
            QVERIFY(QFile::link(other, path()));
        else if (kind == u"device")
            QVERIFY(QFile::link(u"/dev/zero"_s, path()));
        else if (kind == u"folder")
            QVERIFY(QDir().mkpath(path()));
        else {
            QFile file(path());
            QVERIFY(file.open(QIODevice::WriteOnly));
            const QByteArray value = "[player]\nvolume=30\n";
            if (kind == u"huge-start")
                file.write(value);
            // Grows the file to 4 GiB as a hole that takes up almost no disk space. A value
            // written before this stays at the front. The cast keeps the shift from overflowing an
            // int.
            if (!file.resize(qint64(4) << 30))
                QSKIP("no sparse files here");
            if (kind == u"huge-end") {
                file.seek(file.size());
                file.write("\n" + value);
            }
        }
        // Opening a pipe that has no writer normally blocks, and /dev/zero has no end, so a reader
        // without these guards would hang here rather than return a wrong number.
        QCOMPARE(readVolume(path(), 64), read);
        if (kind == u"folder")
            QVERIFY(QDir(path()).removeRecursively());
    }

    // A write replaces a link itself and never reaches what it points at;
    // what cannot be replaced is left as it was.
    void neverWritesThroughALink_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("written");
        QTest::newRow("link to another program's file") << u"link"_s << true;
        QTest::newRow("dangling link") << u"dangling"_s << true;
        QTest::newRow("read-only file") << u"read-only"_s << false;
        QTest::newRow("folder") << u"folder"_s << false;
        QTest::newRow("named pipe") << u"pipe"_s << false;
    }
    void neverWritesThroughALink()
    {
        QFETCH(QString, kind);
        QFETCH(bool, written);
        const QString other = folder_.filePath(u"other.ini"_s);
        // Other tests leave a file of this name behind; with it in place the dangling link would
        // have a target.
        QFile::remove(other);
        const QByteArray foreign = "; another program's settings\n[player]\nvolume=3\n";
        if (kind == u"link" || kind == u"read-only") {
            QFile file(kind == u"link" ? other : path());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(foreign);
            file.close();
            // Renaming over a file needs write permission on its folder, not on the file, so a
            // replacement by rename would succeed here. The refusal has to come from looking at
            // the file itself.
            if (kind == u"read-only")
                QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::ReadGroup));
        }
        if (kind == u"link" || kind == u"dangling")
            QVERIFY(QFile::link(other, path()));
        if (kind == u"folder")
            QVERIFY(QDir().mkpath(path()));
        if (kind == u"pipe")
            QCOMPARE(::mkfifo(QFile::encodeName(path()).constData(), 0600), 0);

        QCOMPARE(writeVolume(path(), 55), written);
        if (written) {
            QVERIFY(!QFileInfo(path()).isSymLink());
            QCOMPARE(readVolume(path(), -1), 55);
        }
        // For a link the target keeps its foreign bytes; in the dangling row the target must not
        // have been created.
        QCOMPARE(readAll(other), kind == u"link" ? foreign : QByteArray("<missing>"));
        if (kind == u"read-only")
            QCOMPARE(readAll(path()), foreign);
        // Whether the write succeeded or was refused, no temporary file whose name goes on after
        // .ini may remain.
        QCOMPARE(QDir(folder_.path()).entryList({u"*.ini.*"_s}, QDir::Files | QDir::Hidden),
                 QStringList());
        QFile::setPermissions(path(), QFile::ReadOwner | QFile::WriteOwner);
        if (kind == u"folder")
            QVERIFY(QDir(path()).removeRecursively());
        QFile::remove(other);
    }

    // A write that fails (a full disk, a file-size limit) keeps the old
    // volume; earlier versions renamed an empty file over it.
    void failedWriteKeepsTheOldVolume_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("file-size limit") << u"limit"_s;
        QTest::newRow("full disk") << u"full"_s;
    }
    void failedWriteKeepsTheOldVolume()
    {
        QFETCH(QString, kind);
        QString file = path();
        QTemporaryDir mountPoint;
        bool mounted = false;
        if (kind == u"full") {
            // A tiny file system of its own, which root (or sudo) can mount.
            QStringList command{u"mount"_s,    u"-t"_s,    u"tmpfs"_s,       u"-o"_s,
                                u"size=64k"_s, u"tmpfs"_s, mountPoint.path()};
            // With -n sudo fails instead of asking for a password, and the row is then skipped
            // rather than left waiting.
            if (geteuid() != 0)
                command = QStringList{u"sudo"_s, u"-n"_s} + command;
            QProcess mount;
            // The list is passed by reference, so start() sees it after takeFirst() has removed
            // the program's name.
            mount.start(command.takeFirst(), command);
            if (!mount.waitForFinished(10000) || mount.exitCode() != 0)
                QSKIP("a small file system of its own needs root or sudo -n");
            mounted = true;
            file = mountPoint.filePath(QString::fromLatin1(kVolumeFileName));
        }
        QVERIFY(writeVolume(file, 40));
        bool wrote = true;
        if (kind == u"full") {
            // Fill every block left.
            QFile filler(mountPoint.filePath(u"filler"_s));
            // Unbuffered, so that each write reports at once whether the file system took it. The
            // loop below ends at the first short or failed write, after at most 16 blocks of 4096
            // bytes in 64 KiB.
            QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            const QByteArray block(4096, 'x');
            while (filler.write(block) == block.size()) {
            }
            filler.close();
            wrote = writeVolume(file, 70);
        } else {
            // In a child, whose writes past 10 bytes fail.
            const pid_t child = fork();
            // The limit holds for a whole process, so it is set in a child and the later tests
            // keep writing freely. The new content, "[player]\nvolume=70\n", is 19 bytes and
            // cannot fit in 10. _exit() skips destructors; otherwise the child's copy of folder_
            // could delete the folder the parent still uses.
            if (child == 0) {
                limitFileSize(10);
                _exit(writeVolume(file, 70) ? 1 : 0);
            }
            int status = -1;
            QCOMPARE(waitpid(child, &status, 0), child);
            // Only a normal exit with 0 counts as a write that failed properly; a child killed by
            // a signal leaves wrote true and fails the test.
            wrote = !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        QVERIFY(!wrote);
        QCOMPARE(readVolume(file, -1), 40);
        QCOMPARE(QDir(QFileInfo(file).absolutePath()).entryList({u"*.ini.*"_s}, QDir::Files),
                 QStringList());
        // Unmounted before mountPoint is destroyed, since a folder cannot be removed while
        // something is mounted on it.
        if (mounted) {
            QStringList command{u"umount"_s, mountPoint.path()};
            if (geteuid() != 0)
                command = QStringList{u"sudo"_s, u"-n"_s} + command;
            QProcess::execute(command.takeFirst(), command);
        }
    }

    void readOnlyFolderIsNoFault()
    {
        if (geteuid() == 0)
            QSKIP("root writes into read-only folders");
        const QString sealed = folder_.filePath(u"sealed"_s);
        QVERIFY(QDir().mkpath(sealed));
        // Names inside can still be looked up, but no file can be created, not even a temporary
        // one.
        QFile::setPermissions(sealed, QFile::ReadOwner | QFile::ExeOwner);
        const QString file = sealed + u"/"_s + QString::fromLatin1(kVolumeFileName);
        QVERIFY(!writeVolume(file, 30));
        QCOMPARE(readVolume(file, 100), 100);
        QFile::setPermissions(sealed, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // The player starts at the kept volume; a change is written once it rests.
    void rememberedVolumeFollowsThePlayer()
    {
        QVERIFY(writeVolume(path(), 40));
        CallLog log;
        FakeClock clock;
        PlaybackController player(std::make_unique<FakeEngine>(log),
                                  std::make_unique<FakeFetch>(log), clock);
        // The folder "new" does not exist yet, so the first write also has to create it.
        const QString other = folder_.filePath(u"new/"_s + QString::fromLatin1(kVolumeFileName));
        {
            // Reads the volume from the first path and writes changes to the second. The inner
            // block ends its life while the player still exists.
            RememberedVolume remembered(player, path(), other);
            QCOMPARE(player.volume(), 40);
            QVERIFY(!QFile::exists(other)); // nothing changed, nothing written
            player.setVolume(65);
            QTRY_COMPARE(readVolume(other, -1), 65);
            // No event loop turns between this and the end of the block, so a delayed write cannot
            // happen; the 20 reaches the file only through the destructor.
            player.setVolume(20);
        }
        QCOMPARE(readVolume(other, -1), 20); // written at the end
        QCOMPARE(readVolume(path(), -1), 40);
    }
};

QTEST_MAIN(VolumeStoreTest)
#include "test_volumestore.moc"
