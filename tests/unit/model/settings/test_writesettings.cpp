// The settings writer: exact bytes, the round trip through the reader, and
// failed writes that must leave the previous file as it was.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "model/settings/Favourites.h"
#include "model/settings/SettingsFile.h"
#include "model/settings/SettingsFixture.h"
#include "model/state/SafeFile.h"
#include "model/state/SettingsLocation.h"
#include "support/ChildProcess.h"

using namespace Qt::StringLiterals;
using namespace arvel;
using namespace arvel::test;

namespace {

// Checks what writeSettings puts on disk and what it leaves alone when it cannot write.
// exampleState sets up a fixed global state, and settingsFileContent gives the bytes that state
// should produce, so tests can compare the file with it. Writes that depend on the user or on a
// file size limit run in a child process: main recognises a special first argument and calls
// writeAsChild instead of the tests. The child answers through its exit code, and the parent
// builds the same state to know which bytes to expect.
const QString kIni = QString::fromLatin1(kSettingsFileName);

// The test program starts itself again with this as its first argument.
constexpr char kChildMode[] = "--write-settings-as-child";
// Exit codes of the child, apart from any the tools around it may give.
constexpr int kWrote = 20;
constexpr int kDidNotWrite = 21;

// What every write in these tests saves: three favourites, section 4, a few rows.
void exampleState()
{
    // The child does not go through init, so the start-up state has to be set here for parent and
    // child to produce the same bytes.
    startUpState();
    const std::array<std::pair<int, int>, 3> picks{{{1, 0}, {3, 7}, {4, 5}}};
    for (auto [strana, row] : picks) {
        // AddIzbrannoe takes no arguments; the station is chosen through these two globals, which
        // must be set before the call.
        CurStrana = static_cast<std::int16_t>(strana);
        SelRadio = row;
        AddIzbrannoe();
    }
    // Set after the loop, which leaves its own values in CurStrana. Position 2 of section 0 is the
    // last of the three favourites, so the reader accepts it in the round trip.
    CurStrana = 4;
    CurRadio = {2, 0, 0, 7, 5, 0, 0, 0, 0, 0, 1};
}

// The marker keeps a file that cannot be opened apart from an empty one.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The child: writes the example state to argv[2], with writes past argv[3]
// bytes failing when given, and tells by its exit code whether it wrote.
int writeAsChild(int argc, char **argv)
{
    // The limit must be in place before the write starts. Exit code 3 is neither of the two
    // expected codes, so a limit that could not be set fails the test instead of passing for a
    // failed write.
    if (argc > 3) {
        if (!limitFileSize(std::strtoull(argv[3], nullptr, 10)))
            return 3;
    }
    exampleState();
    return writeSettings(QString::fromLocal8Bit(argv[2])) ? kWrote : kDidNotWrite;
}

} // namespace

// QTest data columns need a type known to the meta-object system, and the macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(std::vector<arvel::IzbrannoeRec>)

class WriteSettingsTest : public QObject {
    Q_OBJECT

private slots:
    void init() { startUpState(); }

    void exactBytes_data()
    {
        QTest::addColumn<std::vector<IzbrannoeRec>>("favourites");
        QTest::addColumn<std::int32_t>("kolRadio");
        QTest::addColumn<QByteArray>("expected");

        // Current section 3, last position index 10 and eleven positions. A number that is not
        // negative has a blank where the minus sign would be, as in " 12 " beside "-5 ".
        const QByteArray tail = " 3 \r\n 10 \r\n 0 \r\n 12 \r\n-5 \r\n 0 \r\n 0 \r\n 0 \r\n"
                                " 0 \r\n 0 \r\n 0 \r\n 0 \r\n 22 \r\n";
        QTest::newRow("no favourites")
            << std::vector<IzbrannoeRec>{} << -1 << "[arvel]\r\n-1 \r\n" + tail;
        QTest::newRow("one") << std::vector<IzbrannoeRec>{{1, 95, 0}} << 0
                             << "[arvel]\r\n 0 \r\n 1 \r\n 95 \r\n" + tail;
        // Pairs keep the order of Izbrannoe, so 10/2 stands before 3/16, and the third field of an
        // entry is not written.
        QTest::newRow("several")
            << std::vector<IzbrannoeRec>{{1, 95, 0}, {10, 2, 1}, {3, 16, 7}} << 2
            << "[arvel]\r\n 2 \r\n 1 \r\n 95 \r\n 10 \r\n 2 \r\n 3 \r\n 16 \r\n" + tail;
        // After the last favourite is removed the index stays; KolRadio says none.
        QTest::newRow("index kept, section emptied")
            << std::vector<IzbrannoeRec>{{1, 95, 0}} << -1 << "[arvel]\r\n-1 \r\n" + tail;
        // The smaller of KolRadio and the last index of Izbrannoe counts. Here that is 0, so one
        // pair is written and nothing is read past the end of the vector.
        QTest::newRow("section longer than its index")
            << std::vector<IzbrannoeRec>{{1, 95, 0}} << 3
            << "[arvel]\r\n 0 \r\n 1 \r\n 95 \r\n" + tail;
    }

    void exactBytes()
    {
        QFETCH(std::vector<IzbrannoeRec>, favourites);
        QFETCH(std::int32_t, kolRadio);
        QFETCH(QByteArray, expected);

        // Assigned directly, not through AddIzbrannoe, so that Izbrannoe and KolRadio can
        // disagree.
        Izbrannoe = favourites;
        Radio(0).KolRadio = kolRadio;
        CurStrana = 3;
        CurRadio = {0, 12, -5, 0, 0, 0, 0, 0, 0, 0, 22};
        QCOMPARE(settingsFileContent(), expected);
        // With no pairs there are 15 lines: header, two counts, section and eleven positions. Each
        // pair adds two, so a last index of -1 gives 15 and 2 gives 21. The cast to int lets an
        // empty vector give -1 instead of a huge unsigned number.
        QCOMPARE(int(expected.count("\r\n")),
                 2 * std::min<int>(kolRadio, int(favourites.size()) - 1) + 17);

        QTemporaryDir folder;
        const QString path = folder.filePath(kIni);
        QVERIFY(writeSettings(path));
        QCOMPARE(readAll(path), expected);
    }

    void roundTrip()
    {
        exampleState();
        const QString saved = favourites();
        const auto rows = curRadio();
        const QByteArray first = settingsFileContent();

        QTemporaryDir folder;
        const QString path = folder.filePath(kIni);
        QVERIFY(writeSettings(path));
        // Clears the state between writing and reading, so whatever matches afterwards must have
        // come from the file.
        startUpState();
        readSettings(path);

        QCOMPARE(favourites(), saved);
        verifyFavouritesAgree();
        QCOMPARE(int(CurStrana), 4);
        QCOMPARE(curRadio(), rows);
        QCOMPARE(settingsFileContent(), first);
    }

    void replacesOldContentWhole()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(kIni);
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // Longer than the new content, so any old bytes left behind the new ones would show.
        old.write(QByteArray(5000, 'x'));
        old.close();
        QVERIFY(writeSettings(path));
        QCOMPARE(readAll(path), settingsFileContent());
    }

    // Whatever sits at the file's place, a write never reaches another file:
    // a link is replaced itself, anything but a plain file or a link stays.
    void neverWritesThroughWhatIsThere_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("written");
        QTest::newRow("link to another file") << u"link"_s << true;
        QTest::newRow("link to a read-only file") << u"link-read-only"_s << true;
        QTest::newRow("dangling link") << u"dangling"_s << true;
        QTest::newRow("folder") << u"folder"_s << false;
        QTest::newRow("named pipe") << u"pipe"_s << false;
    }

    void neverWritesThroughWhatIsThere()
    {
        QFETCH(QString, kind);
        QFETCH(bool, written);
        exampleState();
        QTemporaryDir folder;
        const QString path = folder.filePath(kIni);
        const QString other = folder.filePath(u"other.conf"_s);
        const QByteArray foreign = "# someone else's file\n";
        if (kind.startsWith(u"link")) {
            QFile file(other);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(foreign);
            file.close();
            // The target's permissions do not matter, because the link is replaced and the target
            // is never opened for writing.
            if (kind == u"link-read-only")
                QVERIFY(file.setPermissions(QFile::ReadOwner));
        }
        if (kind.startsWith(u"link") || kind == u"dangling")
            QVERIFY(QFile::link(other, path));
        if (kind == u"folder")
            QVERIFY(QDir(folder.path()).mkdir(kIni));
        if (kind == u"pipe")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);

        QCOMPARE(writeSettings(path), written);
        // Except for the two link rows the other file never existed, and a write through the
        // dangling link would have created it.
        QCOMPARE(readAll(other), kind.startsWith(u"link") ? foreign : QByteArray("<missing>"));
        // The path is read only after a successful write; opening the named pipe for reading would
        // wait for a writer.
        if (written) {
            QVERIFY(!QFileInfo(path).isSymLink());
            QCOMPARE(readAll(path), settingsFileContent());
        }
        // Temporary files carry the settings name plus a dot and a suffix. None may remain,
        // whether the write succeeded or was refused.
        QCOMPARE(QDir(folder.path()).entryList({kIni + u".*"_s}, QDir::AllEntries | QDir::System),
                 QStringList());
    }

    // What a write killed before its rename leaves is removed at start; only
    // that, and only the user's own plain files.
    void leftoversOfCutWritesGo()
    {
        QTemporaryDir folder;
        struct Entry {
            QString name;
            bool removed;
        };
        // The names to go are the settings name, a dot and exactly six letters or digits. The
        // others miss by one detail each: three characters, seven, a hyphen, or another file name
        // in front.
        const std::vector<Entry> entries{
            {kIni + u".aB3xYz"_s, true},
            {kIni + u".000000"_s, true},
            {kIni, false},
            {kIni + u".bak"_s, false},
            {kIni + u".aB3xYz7"_s, false},
            {kIni + u".aB-xYz"_s, false},
            {u"Other.ini.aB3xYz"_s, false},
            {u"notes.txt"_s, false},
        };
        for (const Entry &entry : entries) {
            QFile file(folder.filePath(entry.name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // A link of that form points at a file that must stay.
        QVERIFY(QFile::link(folder.filePath(u"notes.txt"_s), folder.filePath(kIni + u".LiNk00"_s)));
        // The name has the right form, so it is being a folder that must save it.
        QVERIFY(QDir(folder.path()).mkdir(kIni + u".FoLdEr"_s));

        removeWriteLeftovers(folder.path(), kIni);

        QStringList left;
        for (const Entry &entry : entries) {
            if (!entry.removed)
                left << entry.name;
        }
        left << kIni + u".FoLdEr"_s << kIni + u".LiNk00"_s;
        // Both lists are sorted the same way, since entryList has an ordering of its own.
        left.sort();
        QStringList found =
            QDir(folder.path())
                .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot | QDir::Hidden);
        found.sort();
        QCOMPARE(found, left);
    }

    // Root ignores permissions: the writes run in a child as nobody, unless
    // the row is about root itself.
    void failedWriteKeepsOldFile_data()
    {
        QTest::addColumn<bool>("asRoot");
        QTest::addColumn<bool>("folderWritable");
        QTest::addColumn<bool>("oldFile");
        QTest::addColumn<bool>("oldFileWritable");
        QTest::addColumn<int>("sizeLimit"); // bytes a file may reach, -1 none
        QTest::addColumn<bool>("written");

        QTest::newRow("everything writable") << false << true << true << true << -1 << true;
        QTest::newRow("first write") << false << true << false << false << -1 << true;
        QTest::newRow("folder without write access")
            << false << false << true << true << -1 << false;
        QTest::newRow("folder without write access, no file")
            << false << false << false << false << -1 << false;
        // Replacing a file by rename needs write access to the folder alone, so the system would
        // allow this. The writer must look at the old file's own permissions and refuse.
        QTest::newRow("read-only file in a writable folder")
            << false << true << true << false << -1 << false;
        // The header takes 9 bytes and the twenty numbers at least 5 each, so 40 bytes are reached
        // in the middle of the content.
        QTest::newRow("write fails half way") << false << true << true << true << 40 << false;
        QTest::newRow("write fails half way, no file")
            << false << true << false << false << 40 << false;
        // The system would let root replace anything; the file's own bits decide.
        QTest::newRow("read-only file, as root") << true << true << true << false << -1 << false;
        QTest::newRow("writable file, as root") << true << true << true << true << -1 << true;
    }

    void failedWriteKeepsOldFile()
    {
        QFETCH(bool, asRoot);
        QFETCH(bool, folderWritable);
        QFETCH(bool, oldFile);
        QFETCH(bool, oldFileWritable);
        QFETCH(int, sizeLimit);
        QFETCH(bool, written);

        QTemporaryDir folder;
        const QString path = folder.filePath(kIni);
        const QByteArray oldContent = "[arvel]\r\n-1 \r\n 2 \r\n 10 \r\n";
        if (oldFile) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(oldContent);
            file.close();
            // Permissions are given to everyone, because the child may run as a user who does not
            // own the file.
            QVERIFY(file.setPermissions(oldFileWritable ? QFile::Permissions::fromInt(0x6666)
                                                        : QFile::Permissions::fromInt(0x4444)));
        }
        // QTemporaryDir makes a folder for its owner alone, so the child's user needs read and
        // search access to reach the path. This comes after the old file is made, which an
        // ordinary user could not create in a write-protected folder.
        const auto readable = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                              QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
        const auto writable = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
        QVERIFY(
            QFile::setPermissions(folder.path(), folderWritable ? readable | writable : readable));

        QStringList args = {QString::fromLatin1(kChildMode), path};
        if (sizeLimit >= 0)
            args << QString::number(sizeLimit);
        QString program = QCoreApplication::applicationFilePath();
        // Three cases: an ordinary user who needs root goes through sudo, root that must not be
        // root goes through setpriv, and otherwise the program is started directly.
        if (asRoot && geteuid() != 0) {
            // An ordinary user gets root through sudo, when it asks no password.
            if (!runChild(u"sudo"_s, {u"-n"_s, u"true"_s}, 10000).succeeded())
                QSKIP("root is needed, and sudo -n gives no root here");
            args = QStringList{u"-n"_s, program} + args;
            program = u"sudo"_s;
        } else if (!asRoot && geteuid() == 0) {
            const QString setpriv = QStandardPaths::findExecutable(u"setpriv"_s);
            if (setpriv.isEmpty())
                QFAIL("setpriv is missing; the test command installs it");
            args = asNobody(setpriv, program, args);
            // asNobody returns the whole command line; its first item is the program to start and
            // the rest are its arguments.
            program = args.takeFirst();
        }
        const ChildRun child = runChild(program, args, 30000);
        QVERIFY(child.ended);
        QCOMPARE(child.status, written ? kWrote : kDidNotWrite);

        // Built in this process after the child has ended, so that settingsFileContent gives the
        // bytes the child should have written.
        exampleState();
        const QByteArray expected = written   ? settingsFileContent()
                                    : oldFile ? oldContent
                                              : QByteArray("<missing>");
        QCOMPARE(readAll(path), expected);
        // No temporary file is left behind.
        const QStringList left =
            QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
        QCOMPARE(left, (oldFile || written) ? QStringList{kIni} : QStringList{});
        // Gives write access back, without which an ordinary user's QTemporaryDir could not delete
        // its content.
        QVERIFY(QFile::setPermissions(folder.path(), readable | writable));
    }
};

// Written out instead of using a QTEST macro, because the child mode has to branch off before any
// test runs. Requiring more than two arguments ensures that argv[2], the path, is there.
int main(int argc, char **argv)
{
    if (argc > 2 && qstrcmp(argv[1], kChildMode) == 0)
        return writeAsChild(argc, argv);
    QCoreApplication app(argc, argv);
    WriteSettingsTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_writesettings.moc"
