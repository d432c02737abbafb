// The local pages the program ships: readable as UTF-8, self-contained, and
// sized for the place they are shown in.

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <memory>

#include "app/VolumeStore.h"
#include "model/settings/SettingsFile.h"
#include "model/state/ProgramName.h"
#include "model/state/SettingsLocation.h"
#include "platform/BrowserControl.h"
#include "platform/PersistentSurface.h"
#include "support/TestProgram.h"
#include "support/WebTestSupport.h"
#include "ui/desktop/CreateLink.h"

using namespace Qt::StringLiterals;
using namespace arvel;
using arvel::test::documentText;
using arvel::test::navigateAndWait;
using arvel::test::sourcePagesFolder;
using namespace arvel::test;

namespace {

// Resolves to the page in the source tree, not to a copy in the program's folder.
QString pagePath(const QString &name)
{
    return QDir(sourcePagesFolder()).absoluteFilePath(name);
}

// What the page would pull in or run: anything but a move within the page.
const QRegularExpression
    kOutsideReferences(u"(?:src|href|action|srcset|background)\\s*=\\s*(?![\"\x27]?#)"
                       "|<(?:script|iframe|object|embed|link|base)\\b|url\\(|@import"
                       "|http-equiv\\s*=\\s*[\"\x27]?refresh"_s,
                       QRegularExpression::CaseInsensitiveOption);

// The families of every stretch of text the renderer shows.
QStringList fontsOfTheText(const QTextDocument &document)
{
    // Holds the first family of each fragment, each name once, in order of appearance.
    QStringList found;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            // Fragments of blanks alone show no glyphs, so their font does not count.
            if (it.fragment().text().trimmed().isEmpty())
                continue;
            // Text without any family set is reported as "(default)", which pageIsSelfContained
            // does not accept, so unstyled text fails there instead of passing unseen.
            const QStringList families = it.fragment().charFormat().fontFamilies().toStringList();
            const QString first = families.value(0, u"(default)"_s);
            if (!found.contains(first))
                found << first;
        }
    return found;
}

} // namespace

// Pages are checked both as raw source and as the browser control renders them. The help page is
// also held against the program itself: its constants, its rule for placing files, the keys its
// list answers and its menu shortcuts.
class TestPages : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before every data row, so each row gets a new control. That matters
    // because navigateAndWait only waits until the control has a document, and one left from an
    // earlier row could satisfy it too soon.
    void init()
    {
        control = std::make_unique<BrowserControl>();
        control->resize(800, 600);
        control->show();
    }
    void cleanup() { control.reset(); }

    void pageIsSelfContained_data();
    void pageIsSelfContained();
    void pageFitsItsPlace_data();
    void pageFitsItsPlace();
    void helpNamesTheProgramsCommands();
    void helpSaysWhereTheProgramKeepsItsFiles_data();
    void helpSaysWhereTheProgramKeepsItsFiles();
    void helpNamesEveryKeyOfTheList();
    void programsPageNamesTheBuildsVersion();

private:
    std::unique_ptr<BrowserControl> control;
};

void TestPages::pageIsSelfContained_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    QTest::newRow("exchange") << u"Obmennik.dat"_s << u"Обмен валют — Радиоприёмник ARVEL"_s;
    QTest::newRow("programs") << u"Мои программы.htm"_s << u"Мои программы — Радиоприёмник ARVEL"_s;
    QTest::newRow("help") << u"Справка.htm"_s << u"Справка — Радиоприёмник ARVEL"_s;
    QTest::newRow("info") << u"info.htm"_s << u"Радиоприёмник ARVEL"_s;
}

void TestPages::pageIsSelfContained()
{
    QFETCH(QString, name);
    QFETCH(QString, title);
    QFile file(pagePath(name));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    const QByteArray bytes = file.readAll();
    // The decoder converts only when its result becomes a QString. Text must therefore be declared
    // as QString, not auto, or hasError() would be asked before any byte was decoded.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    QVERIFY(!utf8.hasError());
    QVERIFY(text.contains(u"<meta charset=\"utf-8\">"_s));

    // Searches the raw source, since a reference the renderer drops would no longer be found in
    // the rendered text. The first match is printed on failure.
    const QRegularExpressionMatch outside = kOutsideReferences.match(text);
    QVERIFY2(!outside.hasMatch(), qPrintable(outside.captured()));

    QVERIFY(navigateAndWait(*control, file.fileName()));
    QCOMPARE(control->title(), title);
    QVERIFY(!documentText(*control).trimmed().isEmpty());
    // Every line in the page's own fonts: a property the renderer ignores
    // (the font shorthand) would leave the browser's serif.
    for (const QString &family : fontsOfTheText(*control->localDocument()))
        QVERIFY2(family == u"Liberation Sans"_s || family == u"Arial Black"_s ||
                     family == u"Arial"_s,
                 qPrintable(family));
}

// The source page must carry the marker @PROJECT_VERSION@ and no typed-in number. "версия 1.2"
// would match the second pattern and fail, while the marker does not, as @ is not a digit.
void TestPages::programsPageNamesTheBuildsVersion()
{
    QFile file(pagePath(u"Мои программы.htm"_s));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QVERIFY(text.contains(u"версия @PROJECT_VERSION@"_s));
    QVERIFY(!QRegularExpression(u"версия\\s*\\d"_s).match(text).hasMatch());
}

void TestPages::pageFitsItsPlace_data()
{
    // Takes a file URL as well as a plain path. The info row adds its query after the URL is
    // built, because fromLocalFile would encode a question mark as part of the file name.
    QTest::addColumn<QString>("address");
    QTest::addColumn<QSize>("place");
    // The panel above the list.
    QTest::newRow("info") << QUrl::fromLocalFile(pagePath(u"info.htm"_s)).toString() +
                                 u"?ABCDEFGHIJ"_s
                          << QSize(625, 166);
    // The page window's client area under a usual dialog frame.
    QTest::newRow("exchange") << pagePath(u"Obmennik.dat"_s) << QSize(626, 216);
}

void TestPages::pageFitsItsPlace()
{
    QFETCH(QString, address);
    QFETCH(QSize, place);
    // The size is set before loading, so that the text is laid out to the width of the place it is
    // measured against.
    control->resize(place);
    QVERIFY(navigateAndWait(*control, address));
    // Size of the laid-out document, not of the widget: text that wraps into more lines shows up
    // here as extra height.
    const QSizeF size = control->localDocument()->size();
    QVERIFY2(size.width() <= place.width(), qPrintable(QString::number(size.width())));
    QVERIFY2(size.height() <= place.height(), qPrintable(QString::number(size.height())));
}

void TestPages::helpNamesTheProgramsCommands()
{
    QVERIFY(navigateAndWait(*control, pagePath(u"Справка.htm"_s)));
    // Unlike helpSection, this keeps the blanks as they come, so a caption has to stand unbroken
    // in the rendered text to be found.
    const QString text = documentText(*control);
    for (const QString &caption :
         {u"Радиостанции"_s, u"Избранное"_s, u"Добавить в \"Избранное\""_s, u"Удалить из раздела"_s,
          u"Повторить подключение"_s, u"Скрыть / Показать"_s, u"Выход"_s, u"Закрыть программу?"_s,
          u"Arvel.ini"_s, u"Радиоприёмник ARVEL.lnk"_s, u"Ctrl+Shift+C"_s, u"F1"_s, u"F6"_s,
          u"Enter"_s, u"Page Up"_s, u"Home"_s, u"End"_s})
        QVERIFY2(text.contains(caption), qPrintable(caption));
}

namespace {

// The rendered text of a section of the help page, from its heading to the
// next one (or the end), blanks as one.
QString helpSection(BrowserControl &control, const QString &heading, const QString &next = {})
{
    // A failed load and a missing heading both give an empty string; the callers' own checks on
    // the text turn that into a failure.
    if (!navigateAndWait(control, pagePath(u"Справка.htm"_s)))
        return {};
    // Runs of blanks and line breaks become one space, so a sentence is found however the page
    // wraps it.
    QString text = documentText(control).simplified();
    // The table of contents ends with the last section's entry.
    const QString contentsEnd = u"9. Файлы программы"_s;
    // Headings also appear in the table of contents. Cutting after the contents' last entry makes
    // the search below find the section itself and not its entry.
    text = text.mid(text.indexOf(contentsEnd) + contentsEnd.size());
    const qsizetype from = text.indexOf(heading);
    if (from < 0)
        return {};
    // The search starts at the heading found, so an earlier mention of the next heading is passed
    // over. The result includes its own heading but not the next; with no next heading given or
    // found, it runs to the end.
    const qsizetype to = next.isEmpty() ? -1 : text.indexOf(next, from);
    return to < 0 ? text.mid(from) : text.mid(from, to - from);
}

// Where a settings file goes and what is read, asked of the rule the
// program uses with a program folder and a user's folder of the test's.
struct Placed {
    QString written;
    QString read;
};
// Passes both folders in explicitly, so the rule can be tried on folders the test chooses, without
// touching the environment.
Placed place(const QString &programFolder, const QString &userFolder, const char *name)
{
    const SettingsLocation location =
        locateSettings(programFolder, userFolder, QString::fromLatin1(name));
    return {location.writePath, location.readPath};
}

// Writes a small settings file and gives it the modification time asked for, creating its folder
// if needed. Returns false if opening, writing or setting the time fails.
bool writeFile(const QString &path, const QDateTime &changed)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("[arvel]\r\n") < 0)
        return false;
    // Closing flushes the data first, as a later write would move the modification time again.
    // Setting the time needs an open file, and Append reopens it without emptying it.
    file.close();
    return file.open(QIODevice::Append) &&
           file.setFileTime(changed, QFileDevice::FileModificationTime);
}

} // namespace

// Each sentence of "Файлы программы" about where a file lies, held against
// what the program does.
void TestPages::helpSaysWhereTheProgramKeepsItsFiles_data()
{
    // The row's name also selects the check in the test function. A renamed or new row needs its
    // branch there, or only the wording of its sentence is tested.
    QTest::addColumn<QString>("sentence");
    QTest::newRow("the files")
        << u"Arvel.ini хранит «Избранное», последний открытый раздел и последнюю включённую "
           "станцию каждого раздела."_s;
    QTest::newRow("the volume") << u"Arvel-player.ini хранит громкость."_s;
    QTest::newRow("portable")
        << u"Если в папку программы разрешена запись (переносная копия, например распакованная "
           "из архива), они лежат рядом с программой, в её папке."_s;
    QTest::newRow("installed")
        << u"Если в папку программы запись не разрешена (установленная программа, например из "
           "пакета: она лежит в /usr/lib/arvel/), они лежат в папке ~/.config/arvel/ — точнее, "
           "в $XDG_CONFIG_HOME/arvel/, если переменная XDG_CONFIG_HOME задана."_s;
    QTest::newRow("both") << u"Если файл есть в обеих папках, программа читает тот, что изменён "
                             "позже"_s;
    QTest::newRow("shortcut")
        << u"Программа создаёт его в своей папке при первом запуске и заново, если он пропал, "
           "когда в эту папку разрешена запись"_s;
}

void TestPages::helpSaysWhereTheProgramKeepsItsFiles()
{
    QFETCH(QString, sentence);
    const QString section = helpSection(*control, u"Файлы программы"_s);
    QVERIFY2(section.contains(sentence), qPrintable(section));
    // Nothing of another system's: no start menu.
    QVERIFY(!section.contains(u"Пуск"_s));

    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    const QString program = QCoreApplication::applicationDirPath();
    // A temporary home keeps the user's real settings folder out of the test.
    QTemporaryDir home;
    QVERIFY(home.isValid());
    // A null array means the variable was not set, which differs from set but empty; the guard
    // below uses this to unset it again or put the old value back.
    const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    const auto restore = qScopeGuard([&] {
        qputenv("HOME", oldHome);
        if (oldConfig.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", oldConfig);
    });
    qputenv("HOME", home.path().toUtf8());
    // This variable takes precedence over HOME, so one inherited from the session would make the
    // folder differ from the expected .config/arvel.
    qunsetenv("XDG_CONFIG_HOME");
    const QString user = home.filePath(u".config/arvel"_s);

    if (tag == u"the files"_s) {
        QCOMPARE(QString::fromLatin1(kSettingsFileName), u"Arvel.ini"_s);
        // The settings file must follow the same placing rule as any other name passed to
        // locateSettings.
        QCOMPARE(settingsFileLocation().writePath, locateSettings(u"Arvel.ini"_s).writePath);
    } else if (tag == u"the volume"_s) {
        QCOMPARE(QString::fromLatin1(kVolumeFileName), u"Arvel-player.ini"_s);
    } else if (tag == u"portable"_s) {
        // The test's own program folder can be written.
        for (const char *name : {kSettingsFileName, kVolumeFileName})
            QCOMPARE(locateSettings(QString::fromLatin1(name)).writePath,
                     program + u'/' + QString::fromLatin1(name));
        QCOMPARE(settingsFileLocation().writePath, program + u"/Arvel.ini"_s);
    } else if (tag == u"installed"_s) {
        QCOMPARE(userSettingsFolder(), user);
        // A folder that does not exist serves as one that cannot be written. Permissions alone
        // would not do, since they do not stop root, and these tests may run as root.
        for (const char *name : {kSettingsFileName, kVolumeFileName})
            QCOMPARE(place(u"/usr/lib/arvel-absent"_s, userSettingsFolder(), name).written,
                     user + u'/' + QString::fromLatin1(name));
        // With the variable set, the folder is taken from it and the home no longer counts:
        // elsewhere/arvel instead of .config/arvel.
        qputenv("XDG_CONFIG_HOME", home.filePath(u"elsewhere"_s).toUtf8());
        QCOMPARE(userSettingsFolder(), home.filePath(u"elsewhere/arvel"_s));
    } else if (tag == u"both"_s) {
        QTemporaryDir beside;
        const QDateTime now = QDateTime::currentDateTime();
        // The user's copy is dated now. Beside the program the file is first 60 seconds older, so
        // the user's copy is read, then 60 seconds newer, so that one is read. Setting the times
        // explicitly avoids relying on the file system's clock resolution.
        for (const char *name : {kSettingsFileName, kVolumeFileName}) {
            const QString ownCopy = user + u'/' + QString::fromLatin1(name);
            const QString besideCopy = beside.filePath(QString::fromLatin1(name));
            QVERIFY(writeFile(besideCopy, now.addSecs(-60)));
            QVERIFY(writeFile(ownCopy, now));
            QCOMPARE(place(beside.path(), user, name).read, ownCopy);
            QVERIFY(writeFile(besideCopy, now.addSecs(60)));
            QCOMPARE(place(beside.path(), user, name).read, besideCopy);
        }
    } else if (tag == u"shortcut"_s) {
        const QString link =
            program + u'/' + programName() + QString::fromLatin1(kShortcutExtension);
        QCOMPARE(programName() + QString::fromLatin1(kShortcutExtension),
                 u"Радиоприёмник ARVEL.lnk"_s);
        // A shortcut already there would make the check below pass without anything having been
        // created.
        QVERIFY2(!QFileInfo::exists(link), qPrintable(link));
        createShortcutIfMissing();
        // Existence is noted before the link is removed; a link left behind would fail the check
        // above on the next run.
        const bool made = QFileInfo::exists(link);
        QFile::remove(link);
        QVERIFY(made);
    }
}

// The keys table names every key the list and the window's menus answer.
void TestPages::helpNamesEveryKeyOfTheList()
{
    const QString section = helpSection(*control, u"Клавиши"_s, u"Значок у часов"_s);
    QVERIFY(!section.isEmpty());
    // Return and the keypad's Enter are two key codes with one name on the page, so eight entries
    // stand for seven names.
    const QHash<int, QString> names = {
        {Qt::Key_Up, u"↑"_s},           {Qt::Key_Down, u"↓"_s},
        {Qt::Key_PageUp, u"Page Up"_s}, {Qt::Key_PageDown, u"Page Down"_s},
        {Qt::Key_Home, u"Home"_s},      {Qt::Key_End, u"End"_s},
        {Qt::Key_Return, u"Enter"_s},   {Qt::Key_Enter, u"Enter"_s}};
    // A key the list comes to answer needs its row in the help page's keys
    // table and its name here.
    QList<int> keys;
    // Printable ASCII first, then Qt's special keys, where the arrows, paging keys and function
    // keys lie. The two ranges do not overlap, so no key is counted twice.
    for (int key = Qt::Key_Space; key <= Qt::Key_AsciiTilde; ++key)
        keys << key;
    for (int key = Qt::Key_Escape; key <= Qt::Key_F35; ++key)
        keys << key;
    int answered = 0;
    for (const int key : keys) {
        // Zero means the list does not answer the key.
        if (virtualKeyOf(key) == 0)
            continue;
        ++answered;
        QVERIFY2(names.contains(key), qPrintable(QKeySequence(key).toString()));
        QVERIFY2(section.contains(names.value(key)), qPrintable(names.value(key)));
    }
    // Every answered key was found in names, so equal counts prove the reverse too: no entry is
    // left for a key the list has stopped answering.
    QCOMPARE(answered, names.size());
    // The window's menu shortcuts.
    startProgram();
    // The shortcuts are read from the running window's actions, so a new or changed one must also
    // appear in the help page's keys section, spelled as Qt shows it natively.
    for (const QAction *action : Forma().findChildren<QAction *>()) {
        if (action->shortcut().isEmpty())
            continue;
        const QString key = action->shortcut().toString(QKeySequence::NativeText);
        QVERIFY2(section.contains(key), qPrintable(key));
    }
    endProgram();
    // These names are listed by hand and not derived from the program, so a change to them has to
    // be made here as well.
    for (const QString &other : {u"Shift+F10"_s, u"Menu"_s, u"F10"_s, u"Alt"_s, u"Esc"_s})
        QVERIFY2(section.contains(other), qPrintable(other));
}

ARVEL_WEB_TEST_MAIN(TestPages)
#include "test_pages.moc"
