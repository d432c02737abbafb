// Where the settings file lives: beside the program while its folder can be
// written, in the user's folder when it cannot, and nothing lost when a
// folder changes between runs. The runs are copies of this binary standing
// for the program, so that the folder they run from is the program folder.
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <array>
#include <vector>

#include <pwd.h>
#include <unistd.h>

#include "model/settings/Favourites.h"
#include "model/settings/SettingsFile.h"
#include "model/settings/SettingsFixture.h"
#include "model/state/SettingsLocation.h"
#include "support/ChildProcess.h"

using namespace Qt::StringLiterals;
using namespace arvel;
using namespace arvel::test;

namespace {

const QString kIni = QString::fromLatin1(kSettingsFileName);

constexpr char kRunMode[] = "--run-as-program";

// One station added to the favourites in a run.
struct Pick {
    int strana;
    int row;
};

void add(Pick pick)
{
    CurStrana = static_cast<std::int16_t>(pick.strana);
    SelRadio = pick.row;
    AddIzbrannoe();
}

// The child: start-up's read, one favourite added, the exit's write. Prints
// the favourites it found and the folder it wrote to.
int runAsProgram(char **argv)
{
    startUpState();
    const SettingsLocation file = settingsFileLocation();
    readSettings(file.readPath);
    const QString found = favourites();
    add({std::atoi(argv[2]), std::atoi(argv[3])});
    makeFolderOf(file.writePath);
    const bool wrote = writeSettings(file.writePath);
    std::printf("%s\n%s\n", found.toUtf8().constData(), settingsFolder().toUtf8().constData());
    return wrote ? 0 : 1;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

const auto kOpen = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                   QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
const auto kReadOnly = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                       QFile::ReadOther | QFile::ExeOther;

// A program folder with a copy of this binary, and a home with its own
// configuration folder. Root ignores permissions, so as root everything
// belongs to nobody and the runs are nobody's.
struct Install {
    QTemporaryDir temp;
    QString folder = temp.path() + u"/Программа"_s;
    QString config = temp.path() + u"/home/.config"_s;
    QString program = folder + u"/Arvel"_s;
    bool asRoot = geteuid() == 0;

    Install()
    {
        QDir().mkpath(folder);
        QDir().mkpath(config);
        QFile::copy(QCoreApplication::applicationFilePath(), program);
        for (const QString &path : {temp.path(), temp.path() + u"/home"_s, config, folder})
            QFile::setPermissions(path, kOpen);
        if (asRoot) {
            const passwd *nobody = getpwnam("nobody");
            for (const QString &path : {temp.path() + u"/home"_s, config, folder, program})
                QVERIFY(nobody && chown(QFile::encodeName(path).constData(), nobody->pw_uid,
                                        nobody->pw_gid) == 0);
        }
    }
    ~Install() { QFile::setPermissions(folder, kOpen); }

    QString beside() const { return folder + u'/' + kIni; }
    QString own() const { return config + u"/arvel/"_s + kIni; }

    void setWritable(bool writable) const
    {
        QVERIFY(QFile::setPermissions(folder, writable ? kOpen : kReadOnly));
    }

    // One run of the program; gives what it printed, or fails the test.
    QStringList run(Pick pick) const
    {
        QStringList args{QString::fromLatin1(kRunMode), QString::number(pick.strana),
                         QString::number(pick.row)};
        QString command = program;
        if (asRoot) {
            args = asNobody(u"setpriv"_s, program, args);
            command = args.takeFirst();
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"HOME"_s, temp.path() + u"/home"_s);
        env.insert(u"XDG_CONFIG_HOME"_s, config);
        const ChildRun child = runChild(command, args, 30000, env);
        if (!child.succeeded()) {
            qWarning() << "run failed:" << child.errors;
            return {};
        }
        return QString::fromUtf8(child.output).split(u'\n');
    }
};

} // namespace

Q_DECLARE_METATYPE(std::vector<bool>)

class SettingsLocationTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (geteuid() == 0 && QStandardPaths::findExecutable(u"setpriv"_s).isEmpty())
            QFAIL("setpriv is missing; the test command installs it");
    }

    void rule_data()
    {
        QTest::addColumn<bool>("writable");
        QTest::addColumn<QString>("files"); // "beside", "own", "both", or none
        QTest::addColumn<QString>("newer"); // of both: "beside", "own", or "same" time
        QTest::addColumn<QString>("read");  // "beside" or "own"
        QTest::addColumn<QString>("write");

        QTest::newRow("portable copy")
            << true << QString() << QString() << u"beside"_s << u"beside"_s;
        QTest::newRow("portable copy, older user file")
            << true << u"both"_s << u"beside"_s << u"beside"_s << u"beside"_s;
        // The folder was read-only in the last runs: their favourites are the user's.
        QTest::newRow("portable copy, newer user file")
            << true << u"both"_s << u"own"_s << u"own"_s << u"beside"_s;
        QTest::newRow("portable copy, only a user file")
            << true << u"own"_s << QString() << u"own"_s << u"beside"_s;
        QTest::newRow("portable copy, both of one time")
            << true << u"both"_s << u"same"_s << u"beside"_s << u"beside"_s;
        QTest::newRow("installed, first run")
            << false << QString() << QString() << u"own"_s << u"own"_s;
        QTest::newRow("installed over an old file")
            << false << u"beside"_s << QString() << u"beside"_s << u"own"_s;
        QTest::newRow("installed, newer user file")
            << false << u"both"_s << u"own"_s << u"own"_s << u"own"_s;
        // The folder was writable in the last run.
        QTest::newRow("installed, newer file beside")
            << false << u"both"_s << u"beside"_s << u"beside"_s << u"own"_s;
        QTest::newRow("installed, both of one time")
            << false << u"both"_s << u"same"_s << u"own"_s << u"own"_s;
        QTest::newRow("installed, later runs")
            << false << u"own"_s << QString() << u"own"_s << u"own"_s;
    }

    // The rule alone, asked as this user (or nobody) of a real folder.
    void rule()
    {
        QFETCH(bool, writable);
        QFETCH(QString, files);
        QFETCH(QString, newer);
        QFETCH(QString, read);
        QFETCH(QString, write);

        Install install;
        QDir().mkpath(install.config + u"/arvel"_s);
        const QDateTime earlier = QDateTime::currentDateTime().addDays(-2);
        const QDateTime later = earlier.addSecs(3600);
        const auto make = [](const QString &path, const QDateTime &time) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
        };
        if (files == u"beside" || files == u"both")
            make(install.beside(), newer == u"own" ? earlier : later);
        if (files == u"own" || files == u"both")
            make(install.own(), newer == u"beside" ? earlier : later);
        install.setWritable(writable);
        const SettingsLocation where =
            locateSettings(install.folder, install.config + u"/arvel"_s, kIni);
        if (install.asRoot && !writable) {
            // Root may write anywhere: the folder counts as writable.
            QCOMPARE(where.writePath, install.beside());
            return;
        }
        const auto pathOf = [&](const QString &which) {
            return which == u"beside"_s ? install.beside() : install.own();
        };
        QCOMPARE(where.readPath, pathOf(read));
        QCOMPARE(where.writePath, pathOf(write));
        QCOMPARE(where.folder, QFileInfo(pathOf(write)).absolutePath());
    }

    // A relative XDG_CONFIG_HOME is no folder of the user's.
    void userFolder_data()
    {
        QTest::addColumn<QByteArray>("value"); // "-" for unset
        QTest::addColumn<QString>("folder");   // under HOME when it starts with "~"

        QTest::newRow("unset") << QByteArray("-") << u"~/.config/arvel"_s;
        QTest::newRow("empty") << QByteArray() << u"~/.config/arvel"_s;
        QTest::newRow("relative") << QByteArray("conf") << u"~/.config/arvel"_s;
        QTest::newRow("relative with a dot") << QByteArray("./conf") << u"~/.config/arvel"_s;
        QTest::newRow("absolute") << QByteArray("/srv/conf") << u"/srv/conf/arvel"_s;
        QTest::newRow("absolute, trailing slash")
            << QByteArray("/srv/conf/") << u"/srv/conf/arvel"_s;
    }

    void userFolder()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, folder);
        const QByteArray before = qgetenv("XDG_CONFIG_HOME");
        const bool wasSet = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        if (value == "-")
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", value);
        const QString found = userSettingsFolder();
        if (wasSet)
            qputenv("XDG_CONFIG_HOME", before);
        else
            qunsetenv("XDG_CONFIG_HOME");
        if (folder.startsWith(u'~'))
            folder.replace(0, 1, QDir::homePath());
        QCOMPARE(found, folder);
    }

    void runs_data()
    {
        QTest::addColumn<std::vector<bool>>("writable"); // the folder in each run
        QTest::addColumn<bool>("oldFileBeside");         // a file from an earlier portable copy
        // What each file holds at the end: 0 nothing, 1 the state after the
        // first run (or the old file), and so on.
        QTest::addColumn<int>("besideHolds");
        QTest::addColumn<int>("ownHolds");

        QTest::newRow("portable copy") << std::vector<bool>{true, true, true} << false << 3 << 0;
        QTest::newRow("system-wide install")
            << std::vector<bool>{false, false, false} << false << 0 << 3;
        QTest::newRow("installed over a portable copy")
            << std::vector<bool>{false, false} << true << 1 << 3;
        QTest::newRow("folder turns read-only")
            << std::vector<bool>{true, false, false} << false << 1 << 3;
        QTest::newRow("read-only, then writable again")
            << std::vector<bool>{true, false, false, true, false} << false << 4 << 5;
        QTest::newRow("installed, then portable, then installed")
            << std::vector<bool>{false, true, false} << false << 2 << 3;
    }

    // Each run finds every favourite of the runs before it, and the file it
    // leaves holds the bytes a writable folder would hold.
    void runs()
    {
        QFETCH(std::vector<bool>, writable);
        QFETCH(bool, oldFileBeside);
        QFETCH(int, besideHolds);
        QFETCH(int, ownHolds);
        const std::array<Pick, 6> picks{{{1, 0}, {3, 7}, {4, 5}, {2, 1}, {5, 2}, {1, 9}}};

        Install install;
        // What the program holds after each run, computed here as it would be.
        startUpState();
        std::vector<QString> expected{favourites()};
        std::vector<QByteArray> content{"<missing>"};
        std::size_t next = 0;
        if (oldFileBeside) {
            add(picks[next++]);
            QFile old(install.beside());
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write(settingsFileContent());
            old.close();
            expected.push_back(favourites());
            content.push_back(settingsFileContent());
        }

        for (const bool folderWritable : writable) {
            install.setWritable(folderWritable);
            const Pick pick = picks[next++];
            const QStringList out = install.run(pick);
            QCOMPARE(out.size(), 3);
            QCOMPARE(out[0], expected.back());
            QCOMPARE(out[1], folderWritable ? install.folder : install.config + u"/arvel"_s);
            add(pick);
            expected.push_back(favourites());
            content.push_back(settingsFileContent());
        }

        QCOMPARE(readAll(install.beside()), content[std::size_t(besideHolds)]);
        QCOMPARE(readAll(install.own()), content[std::size_t(ownHolds)]);
        const bool anyReadOnly =
            std::find(writable.begin(), writable.end(), false) != writable.end();
        // Nothing else beside the program, and nothing but the file in the user's folder.
        QStringList besideFiles{u"Arvel"_s};
        if (besideHolds > 0)
            besideFiles << kIni;
        QCOMPARE(QDir(install.folder).entryList(QDir::Files | QDir::Hidden), besideFiles);
        if (anyReadOnly) {
            QCOMPARE(QDir(install.config + u"/arvel"_s).entryList(QDir::Files | QDir::Hidden),
                     QStringList{kIni});
            // Only its user can look into what they listen to.
            QCOMPARE(QFileInfo(install.config + u"/arvel"_s).permissions() &
                         (QFile::ReadOther | QFile::ReadGroup),
                     QFile::Permissions());
        }
    }
};

int main(int argc, char **argv)
{
    if (argc > 3 && qstrcmp(argv[1], kRunMode) == 0) {
        QCoreApplication app(argc, argv);
        return runAsProgram(argv);
    }
    QCoreApplication app(argc, argv);
    SettingsLocationTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_settingslocation.moc"
