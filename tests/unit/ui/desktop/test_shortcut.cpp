/*
 * Tests the writing of shell link files at three levels: the bytes and fields of ShortcutWriter in
 * this process, the error reporting of CreateLink, and the start-up step run as a separate
 * process. The binary doubles as the program: ProgramFolder copies it into a temporary folder and
 * starts the copy with a mode argument, which main() handles before the Qt Test runner is reached.
 * Results come back as an exit code and as a shortcut file, which the tests read at fixed offsets
 * through readU16 and readU32 or through the external lnkinfo tool.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include "model/state/Errors.h"
#include "model/state/ProgramName.h"
#include "platform/ShortcutWriter.h"
#include "ui/desktop/CreateLink.h"

using namespace Qt::StringLiterals;
using namespace arvel;

namespace {

const QString kName = programName();
// Passed to the copy by the tests and matched by main(), so both ends must use these constants.
const QString kMakeShortcut = u"--make-shortcut"_s;
const QString kCreateLink = u"--create-link"_s;

// Builds a little-endian value from the highest byte down: the bytes D2 04 00 00 give 0x04D2,
// which is 1234. The cast to an unsigned byte matters, since a plain char may be signed and a byte
// of 0x80 or more would then fill the upper bits with ones. There is no range check, so at + 3
// must lie inside the data.
std::uint32_t readU32(const QByteArray &data, qsizetype at)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<std::uint8_t>(data.at(at + i));
    return v;
}

std::uint16_t readU16(const QByteArray &data, qsizetype at)
{
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(data.at(at)) |
                                      static_cast<std::uint8_t>(data.at(at + 1)) << 8);
}

// A file that cannot be opened gives an empty array, just as an empty file does. Where the
// difference matters, the caller checks existence separately.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// lnkinfo's "\tName\t\t: value" lines, by name.
QMap<QString, QString> lnkinfo(const QString &path)
{
    QProcess process;
    process.start(u"lnkinfo"_s, {path});
    // If the tool does not start or prints nothing, the map stays empty and the callers'
    // comparisons fail on empty values.
    process.waitForFinished(10000);
    QMap<QString, QString> fields;
    const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n');
    for (const QString &line : lines) {
        // Cutting at the first colon keeps a value that itself holds colons whole. A line with no
        // colon, or with nothing before it, has no name and is skipped.
        const qsizetype colon = line.indexOf(u':');
        if (colon > 0)
            fields.insert(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
    }
    return fields;
}

// The callers turn false into a failure and not a skip, so a machine without the tool cannot pass
// unnoticed.
bool haveLnkinfo()
{
    return !QStandardPaths::findExecutable(u"lnkinfo"_s).isEmpty();
}

// A program folder holding a copy of this test binary, which stands for the
// program: its helper modes run the start-up step in that folder.
struct ProgramFolder {
    // Owns the tree: the copy and the shortcut are deleted with it when the ProgramFolder goes out
    // of scope.
    QTemporaryDir temp;
    QString folder;
    QString program;

    ProgramFolder()
    {
        // The Cyrillic name sends non-ASCII text through the path fields of the shortcut.
        folder = temp.path() + u"/Программа"_s;
        program = folder + u"/Arvel"_s;
        QDir().mkpath(folder);
        // It has to be a real copy. On Linux Qt resolves the running executable through /proc, so
        // a symbolic link would lead back to the build folder.
        QFile::copy(QCoreApplication::applicationFilePath(), program);
        // Reachable by an unprivileged user, writable by the owner only.
        const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                          QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
        // QTemporaryDir creates its folder for the owner alone, so the parent must be opened as
        // well, or another user could not reach the program below it.
        QFile::setPermissions(temp.path(), open);
        QFile::setPermissions(folder, open);
        QFile::setPermissions(program, open);
    }

    QString shortcut() const
    {
        return folder + u'/' + kName + QString::fromLatin1(kShortcutExtension);
    }

    // Runs the copy in a helper mode; as an unprivileged user when asked.
    int run(const QString &mode, bool unprivileged = false) const
    {
        QProcess process;
        // setpriv replaces itself with the copy, so the exit status is the copy's own. Clearing
        // the supplementary groups keeps root's group rights from applying to the unprivileged
        // run.
        if (unprivileged)
            process.start(u"setpriv"_s, {u"--reuid=nobody"_s, u"--regid=nogroup"_s,
                                         u"--clear-groups"_s, program, mode});
        else
            process.start(program, {mode});
        // A failed start, a timeout and a crash all end as -1, which differs from the exit codes
        // the tests expect, 0 and 75.
        if (!process.waitForFinished(30000))
            return -1;
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
};

} // namespace

class ShortcutTest : public QObject {
    Q_OBJECT

private slots:
    void hotKeyNotation_data();
    void hotKeyNotation();
    void lnkinfoReadsTheFields();
    void headerFields_data();
    void headerFields();
    void failedSaveLeavesNoFile_data();
    void failedSaveLeavesNoFile();
    void badHotKeyRaisesAndWritesNothing();
    void firstStartCreatesShortcut();
    void existingShortcutIsLeftAlone();
    void linkInItsPlaceIsReplaced_data();
    void linkInItsPlaceIsReplaced();
    void folderWithoutWriteAccessGetsNoShortcut();
};

void ShortcutTest::hotKeyNotation_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("value");

    // The low byte is the key and the high byte is the sum of the modifiers: Shift 1, Ctrl 2, Alt
    // 4. CTRL+SHIFT+C is therefore 2 + 1 = 3 above 0x43, the code of the letter C. Function keys
    // count from 0x70 for F1, so F5 is 0x74 and F24 is 0x87.
    QTest::newRow("program's own") << u"CTRL+SHIFT+C"_s << true << 0x0343;
    QTest::newRow("lower case") << u"ctrl+shift+c"_s << true << 0x0343;
    QTest::newRow("any order") << u"SHIFT+CTRL+C"_s << true << 0x0343;
    QTest::newRow("alt function key") << u"ALT+F5"_s << true << 0x0474;
    QTest::newRow("all three, digit") << u"ALT+CTRL+SHIFT+9"_s << true << 0x0739;
    QTest::newRow("F24") << u"CTRL+F24"_s << true << 0x0287;
    QTest::newRow("bare key") << u"Q"_s << true << 0x0051;
    // An empty text is accepted with the value 0, which is why acceptance has its own column and
    // is not read from the value.
    QTest::newRow("empty: no hot key") << QString() << true << 0;
    // From here on the texts are refused, and their value column is not compared with anything.
    QTest::newRow("no key") << u"CTRL+SHIFT"_s << false << 0;
    QTest::newRow("trailing plus") << u"CTRL+"_s << false << 0;
    QTest::newRow("key first") << u"C+CTRL"_s << false << 0;
    QTest::newRow("two keys") << u"CTRL+C+D"_s << false << 0;
    QTest::newRow("repeated modifier") << u"CTRL+CTRL+C"_s << false << 0;
    QTest::newRow("unknown modifier") << u"HYPER+C"_s << false << 0;
    QTest::newRow("spaces") << u"CTRL + C"_s << false << 0;
    QTest::newRow("Cyrillic key") << u"CTRL+Ё"_s << false << 0;
    QTest::newRow("F25") << u"CTRL+F25"_s << false << 0;
    QTest::newRow("F0") << u"CTRL+F0"_s << false << 0;
    QTest::newRow("F01") << u"CTRL+F01"_s << false << 0;
    QTest::newRow("named key") << u"CTRL+ESCAPE"_s << false << 0;
}

void ShortcutTest::hotKeyNotation()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(int, value);

    const auto parsed = ShortcutWriter::parseHotKey(text);
    QCOMPARE(parsed.has_value(), accepted);
    // QCOMPARE leaves the test on a mismatch, so the optional holds a value whenever it is
    // dereferenced here.
    if (accepted)
        QCOMPARE(int(*parsed), value);

    // The braces are needed: with QString() the line would declare a function. The path can be
    // empty because this test reads bytes() and saves nothing.
    ShortcutWriter writer(QString{});
    // Alt+A, 0x0441, differs from all values in the table, so a leftover can be told from a newly
    // set hot key.
    QVERIFY(writer.setHotKey(u"ALT+A"_s));
    QCOMPARE(writer.setHotKey(text), accepted);
    // A rejected text leaves the previous hot key in place.
    QCOMPARE(int(readU16(writer.bytes(), 0x40)), accepted ? value : 0x0441);
}

// Lets an independent parser read the saved file, so a wrong offset shared by the writer and this
// file's own checks would still show. The target and the icon are not created, so saving has to
// work from the paths alone.
void ShortcutTest::lnkinfoReadsTheFields()
{
    if (!haveLnkinfo())
        QFAIL("lnkinfo is missing; the test command installs it");
    QTemporaryDir temp;
    const QString folder = temp.path() + u"/Мои программы"_s;
    QVERIFY(QDir().mkpath(folder));
    const QString target = folder + u"/Arvel"_s;
    const QString icon = folder + u"/значок.ico"_s;
    const QString path = folder + u'/' + kName + QString::fromLatin1(kShortcutExtension);

    ShortcutWriter writer(path);
    writer.setWindowStyle(1);
    QVERIFY(writer.setHotKey(u"CTRL+SHIFT+C"_s));
    writer.setTargetPath(target);
    writer.setIconLocation(icon);
    writer.setDescription(kName);
    writer.setWorkingDirectory(folder);
    QVERIFY(writer.save());

    const auto fields = lnkinfo(path);
    QCOMPARE(fields.value(u"Local path"_s), target);
    QCOMPARE(fields.value(u"Working directory"_s), folder);
    QCOMPARE(fields.value(u"Icon location"_s), icon);
    QCOMPARE(fields.value(u"Description"_s), kName);
    QCOMPARE(fields.value(u"Icon index"_s), u"0"_s);
}

void ShortcutTest::headerFields_data()
{
    QTest::addColumn<int>("windowStyle");
    QTest::addColumn<int>("showCommand");

    QTest::newRow("normal") << 1 << 1;
    QTest::newRow("maximised") << 3 << 3;
    QTest::newRow("minimised") << 7 << 7;
    // Styles other than the three above fall back to 1 in the header.
    QTest::newRow("hidden is read as normal") << 0 << 1;
    QTest::newRow("unknown is read as normal") << 2 << 1;
}

void ShortcutTest::headerFields()
{
    QFETCH(int, windowStyle);
    QFETCH(int, showCommand);

    // The target exists: the header carries its size, as the shell's does.
    QTemporaryDir temp;
    const QString target = temp.path() + u"/Arvel"_s;
    QFile file(target);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The size is an arbitrary one that is easy to recognise; it must come back at offset 0x34.
    file.write(QByteArray(1234, 'x'));
    file.close();

    ShortcutWriter writer(temp.path() + u"/a.lnk"_s);
    writer.setWindowStyle(static_cast<std::int16_t>(windowStyle));
    QVERIFY(writer.setHotKey(u"CTRL+SHIFT+C"_s));
    writer.setTargetPath(target);
    writer.setIconLocation(target);
    writer.setDescription(kName);
    writer.setWorkingDirectory(temp.path());
    QVERIFY(writer.save());
    const QByteArray data = readAll(temp.path() + u"/a.lnk"_s);

    // The file must be longer than the 0x4C bytes of the header before the fixed offsets below are
    // read.
    QVERIFY(data.size() > 0x4C);
    QCOMPARE(readU32(data, 0), 0x4Cu);
    // The class identifier that the shell link format puts right after the size field, compared as
    // hex so that a failure prints legibly.
    QCOMPARE(data.mid(4, 16).toHex(), QByteArray("0114020000000000c000000000000046"));
    // Link info, name, working folder, icon location, Unicode strings.
    QCOMPARE(readU32(data, 0x14), 0x02u | 0x04u | 0x10u | 0x40u | 0x80u);
    QCOMPARE(readU32(data, 0x34), 1234u);
    // The icon index: zero picks the first icon of the icon file.
    QCOMPARE(readU32(data, 0x38), 0u);
    QCOMPARE(readU32(data, 0x3C), std::uint32_t(showCommand));
    QCOMPARE(readU16(data, 0x40), std::uint16_t(0x0343));
    QCOMPARE(readU32(data, data.size() - 4), 0u); // terminal block
    // What is on disk is exactly what bytes() returns, so tests may check either one.
    QCOMPARE(data, writer.bytes());
}

void ShortcutTest::failedSaveLeavesNoFile_data()
{
    QTest::addColumn<QString>("relativePath");
    QTest::addColumn<int>("descriptionLength");

    QTest::newRow("folder missing") << u"missing/a.lnk"_s << 10;
    // The format stores a string's length in 16 bits, at most 0xFFFF characters, so 0x10000 is the
    // first length that does not fit.
    QTest::newRow("description too long") << u"a.lnk"_s << 0x10000;
}

void ShortcutTest::failedSaveLeavesNoFile()
{
    QFETCH(QString, relativePath);
    QFETCH(int, descriptionLength);

    QTemporaryDir temp;
    ShortcutWriter writer(temp.path() + u'/' + relativePath);
    writer.setTargetPath(temp.path() + u"/Arvel"_s);
    writer.setDescription(QString(descriptionLength, u'д'));
    QVERIFY(!writer.save());
    // Hidden entries are listed too, so a leftover temporary file or a newly made "missing" folder
    // would also fail the test.
    QVERIFY(QDir(temp.path())
                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                .isEmpty());
}

void ShortcutTest::badHotKeyRaisesAndWritesNothing()
{
    const QString name = u"shortcut-test-bad-hot-key"_s;
    const QString path = QCoreApplication::applicationDirPath() + u'/' + name +
                         QString::fromLatin1(kShortcutExtension);
    // The shortcut would land beside this test binary and not in a temporary folder, so a file
    // left by an earlier run has to go first.
    QFile::remove(path);
    // Stays 0 if nothing is raised, and the comparison with 5 then fails.
    int number = 0;
    try {
        CreateLink(name, u"/x/Arvel"_s, u"CTRL+SHIFT+Ж"_s, u"/x/Arvel"_s, u"/x"_s, 1);
    } catch (const RunTimeError &error) {
        number = error.number();
    }
    QCOMPARE(number, 5);
    QVERIFY(!QFile::exists(path));
}

void ShortcutTest::firstStartCreatesShortcut()
{
    ProgramFolder program;
    // Catches a failed copy here, where it is easier to understand than a -1 from run().
    QVERIFY(QFile::exists(program.program));
    QCOMPARE(program.run(kMakeShortcut), 0);

    const QByteArray data = readAll(program.shortcut());
    QVERIFY(!data.isEmpty());
    QCOMPARE(readU16(data, 0x40), std::uint16_t(0x0343)); // Ctrl+Shift+C
    QCOMPARE(readU32(data, 0x3C), 1u);                    // normal window
    if (!haveLnkinfo())
        QFAIL("lnkinfo is missing; the test command installs it");
    const auto fields = lnkinfo(program.shortcut());
    QCOMPARE(fields.value(u"Local path"_s), program.program);
    QCOMPARE(fields.value(u"Icon location"_s), program.program);
    QCOMPARE(fields.value(u"Working directory"_s), program.folder);
    QCOMPARE(fields.value(u"Description"_s), kName);
}

void ShortcutTest::existingShortcutIsLeftAlone()
{
    ProgramFolder program;
    QFile file(program.shortcut());
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The text is not a valid shortcut, so the start-up step must leave the file alone because it
    // exists, whatever it holds.
    file.write("edited by hand");
    file.close();

    QCOMPARE(program.run(kMakeShortcut), 0);
    QCOMPARE(readAll(program.shortcut()), QByteArray("edited by hand"));
}

// A link of the shortcut's name (a portable copy unpacked from an archive
// may carry one) is not the shortcut: it is replaced, and what it points at
// is neither created nor changed.
void ShortcutTest::linkInItsPlaceIsReplaced_data()
{
    QTest::addColumn<bool>("targetExists");
    // An existence check that follows links reports false for this row and true for the next,
    // while a plain write would go through the link to its target in both. The rows cover the two
    // cases.
    QTest::newRow("dangling link") << false;
    QTest::newRow("link to a file") << true;
}

void ShortcutTest::linkInItsPlaceIsReplaced()
{
    QFETCH(bool, targetExists);
    ProgramFolder program;
    const QString target = program.temp.path() + u"/elsewhere.lnk"_s;
    if (targetExists) {
        // The file is closed and flushed at the end of this block, before the copy starts.
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("another file");
    }
    QVERIFY(QFile::link(target, program.shortcut()));

    QCOMPARE(program.run(kMakeShortcut), 0);
    QVERIFY(!QFileInfo(program.shortcut()).isSymLink());
    QCOMPARE(readU16(readAll(program.shortcut()), 0x40), std::uint16_t(0x0343));
    // An absent target also reads as an empty array, so the next line is needed to tell it from an
    // empty file created through the link.
    QCOMPARE(readAll(target), targetExists ? QByteArray("another file") : QByteArray());
    QCOMPARE(QFileInfo::exists(target), targetExists);
}

void ShortcutTest::folderWithoutWriteAccessGetsNoShortcut()
{
    ProgramFolder program;
    // Root ignores permissions: the program then runs as an unprivileged user.
    const bool asRoot = geteuid() == 0;
    if (asRoot && QStandardPaths::findExecutable(u"setpriv"_s).isEmpty())
        QFAIL("setpriv is missing; the test command installs it");
    // Without root the owner's own write permission is taken away. With root the folder keeps its
    // mode, which already denies writing to the other user.
    if (!asRoot)
        QFile::setPermissions(program.folder, QFile::ReadOwner | QFile::ExeOwner);

    // The procedure itself raises the file-access error; start-up ignores it.
    QCOMPARE(program.run(kCreateLink, asRoot), 75);
    QCOMPARE(program.run(kMakeShortcut, asRoot), 0);
    const QStringList left =
        QDir(program.folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    QCOMPARE(left, QStringList{u"Arvel"_s});
    // Write access has to come back before the ProgramFolder is destroyed, or the temporary
    // folder's contents could not be deleted.
    QFile::setPermissions(program.folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Helper modes let a copy of this binary stand for the program in its folder.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // The count must match exactly, so ordinary Qt Test arguments fall through to the runner
    // below.
    if (args.size() == 2 && args[1] == kMakeShortcut) {
        createShortcutIfMissing();
        return 0;
    }
    if (args.size() == 2 && args[1] == kCreateLink) {
        const QString program = QCoreApplication::applicationFilePath();
        try {
            CreateLink(kName, program, u"CTRL+SHIFT+C"_s, program,
                       QCoreApplication::applicationDirPath(), 1);
        } catch (const RunTimeError &error) {
            // Hands the error number to the parent process, where run() returns it; 0 is left to
            // mean success.
            return error.number();
        }
        return 0;
    }
    ShortcutTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_shortcut.moc"
