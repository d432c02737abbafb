// The volume kept across runs in its own small file.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "app/VolumeStore.h"
#include "platform/MediaPlayer.h"

#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace arvel;

class VolumeStoreTest : public QObject {
    Q_OBJECT

    QTemporaryDir folder_;
    QString path() const { return folder_.filePath(QString::fromLatin1(kVolumeFileName)); }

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
        QFile::remove(path());
    }

    void roundTrip_data()
    {
        QTest::addColumn<int>("written");
        QTest::addColumn<int>("read");
        QTest::newRow("silent") << 0 << 0;
        QTest::newRow("some") << 35 << 35;
        QTest::newRow("full") << 100 << 100;
        QTest::newRow("too loud") << 250 << 100;
        QTest::newRow("below silent") << -4 << 0;
    }
    void roundTrip()
    {
        QFETCH(int, written);
        QFETCH(int, read);
        QVERIFY(writeVolume(path(), written));
        QCOMPARE(readVolume(path(), 77), read);
    }

    void unreadableFilesGiveTheFallback_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("no such key") << QByteArray("[player]\nother=5\n");
        QTest::newRow("not a number") << QByteArray("[player]\nvolume=loud\n");
        QTest::newRow("binary") << QByteArray("\0\xff\xfe[player", 9);
    }
    void unreadableFilesGiveTheFallback()
    {
        QFETCH(QByteArray, content);
        writeFile(content);
        QCOMPARE(readVolume(path(), 64), 64);
    }

    void missingFileGivesTheFallback() { QCOMPARE(readVolume(path(), 42), 42); }

    void readOnlyFolderIsNoFault()
    {
        if (geteuid() == 0)
            QSKIP("root writes into read-only folders");
        const QString sealed = folder_.filePath(u"sealed"_s);
        QVERIFY(QDir().mkpath(sealed));
        QFile::setPermissions(sealed, QFile::ReadOwner | QFile::ExeOwner);
        const QString file = sealed + u"/"_s + QString::fromLatin1(kVolumeFileName);
        QVERIFY(!writeVolume(file, 30));
        QCOMPARE(readVolume(file, 100), 100);
        QFile::setPermissions(sealed, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // The player box starts at the kept volume; a change is written once it rests.
    void rememberedVolumeFollowsTheSlider()
    {
        QVERIFY(writeVolume(path(), 40));
        MediaPlayer player;
        const QString other = folder_.filePath(u"new/"_s + QString::fromLatin1(kVolumeFileName));
        {
            RememberedVolume remembered(player, path(), other);
            QCOMPARE(player.volume(), 40);
            QVERIFY(!QFile::exists(other)); // nothing changed, nothing written
            player.setVolume(65);
            QTRY_COMPARE(readVolume(other, -1), 65);
            player.setVolume(20);
        }
        QCOMPARE(readVolume(other, -1), 20); // written at the end
        QCOMPARE(readVolume(path(), -1), 40);
    }
};

QTEST_MAIN(VolumeStoreTest)
#include "test_volumestore.moc"
