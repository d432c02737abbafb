// The real start-up procedure, the application object's handling of errors
// that escape event handlers, and Qt's own texts.
#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QWheelEvent>

#include <cstdio>
#include <unistd.h>

#include "app/Application.h"
#include "app/Main.h"
#include "app/Translations.h"
#include "model/catalogue/clsRadio.h"
#include "model/settings/SettingsFile.h"
#include "model/settings/SettingsFixture.h"
#include "model/state/Errors.h"
#include "model/state/ProgramName.h"
#include "model/state/SettingsLocation.h"
#include "model/state/StartUpTrace.h"
#include "model/state/State.h"
#include "platform/BrowserControl.h"
#include "platform/PersistentSurface.h"
#include "platform/TrayIcon.h"
#include "support/ChildProcess.h"
#include "support/TestProgram.h"
#include "ui/desktop/CreateLink.h"
#include "ui/desktop/Tray.h"
#include "ui/mainwindow/frmForma.h"
#include "ui/web/clsBrowser.h"

using namespace Qt::StringLiterals;
using namespace arvel;
using namespace arvel::test;

namespace {

const char *const kChildMarker = "ARVEL_TEST_MAIN_CHILD";
const QString kShortcut = programName() + QString::fromLatin1(kShortcutExtension);

// Fails inside an event handler the way the station classes do.
class FailingHandler : public QObject {
public:
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::User)
            raiseSubscriptOutOfRange();
        return QObject::event(event);
    }
};

// What the process writes to its standard error while `action` runs.
QByteArray stderrDuring(const std::function<void()> &action)
{
    std::fflush(stderr);
    QTemporaryFile capture;
    if (!capture.open())
        return "cannot capture";
    const int saved = ::dup(2);
    ::dup2(capture.handle(), 2);
    action();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    capture.seek(0);
    return capture.readAll();
}

Application &app()
{
    return *static_cast<Application *>(QCoreApplication::instance());
}

// The state of the start-up at one moment, as the user could see it.
struct Moment {
    bool seen = false;
    bool shown = false;
    bool documentReady = false;
    QString title;
    std::int32_t favouritesRead = -2;
    bool trayAdded = false;
    std::int16_t formShown = 0;
    bool shortcutMade = false;
};

Moment momentNow(const frmForma &forma)
{
    Moment m;
    m.seen = true;
    m.shown = forma.isVisible();
    m.documentReady = forma.WebBrowser1()->hasDocument();
    m.title = forma.windowTitle();
    m.favouritesRead = Radio(0).KolRadio;
    m.trayAdded = forma.tray().TrayData().isAdded();
    m.formShown = FormShown;
    m.shortcutMade = QFileInfo::exists(QCoreApplication::applicationDirPath() + u'/' + kShortcut);
    return m;
}

// Records the moment the window first shows and the moment its caption is first set.
class StartUpWatch : public QObject {
public:
    Moment atShow;
    Moment atCaption;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Main has not returned the program yet: the window is known by its class.
        if (const auto *forma = qobject_cast<frmForma *>(watched)) {
            if (event->type() == QEvent::Show && !atShow.seen)
                atShow = momentNow(*forma);
            if (event->type() == QEvent::WindowTitleChange && !atCaption.seen)
                atCaption = momentNow(*forma);
        }
        return QObject::eventFilter(watched, event);
    }
};

// Start-up as one log, in order: the marks its steps leave (navigations,
// writes, hooks, the tray icon, the shortcut), each yield to the event loop,
// the window's show and first caption, and FormShown wherever it changes.
class StartUpLog : public QObject {
public:
    QStringList events;

    void start()
    {
        listenToStartUp([this](const QString &event) { add(event); });
        qApp->installEventFilter(this);
        QCoreApplication::postEvent(this, new QEvent(kYield));
    }
    void stop()
    {
        qApp->removeEventFilter(this);
        listenToStartUp({});
        stopped_ = true;
    }

protected:
    bool event(QEvent *event) override
    {
        // Delivered once by each yield: every yield takes the events posted
        // before it began, so the next one is posted for the next yield.
        if (event->type() == kYield) {
            if (!stopped_) {
                add(u"yield"_s);
                QCoreApplication::postEvent(this, new QEvent(kYield));
            }
            return true;
        }
        return QObject::event(event);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (qobject_cast<frmForma *>(watched)) {
            if (event->type() == QEvent::Show && !shown_) {
                shown_ = true;
                add(u"show"_s);
            }
            if (event->type() == QEvent::WindowTitleChange && !captioned_) {
                captioned_ = true;
                add(u"caption "_s + static_cast<QWidget *>(watched)->windowTitle());
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static constexpr QEvent::Type kYield = QEvent::Type(QEvent::User + 17);

    void add(QString event)
    {
        if (FormShown != formShown_) {
            formShown_ = FormShown;
            events << u"FormShown "_s + QString::number(FormShown);
        }
        if (event == u"write "_s + IntroductionPage())
            event = u"write the introduction page"_s;
        events << event;
    }

    std::int16_t formShown_ = 0;
    bool shown_ = false;
    bool captioned_ = false;
    bool stopped_ = false;
};

} // namespace

class MainTest : public QObject {
    Q_OBJECT

private slots:
    void startUpOrder();
    void startUpOrderInThisFolder();
    void handlerErrorsDoNotEndTheProgram();
    void reportedOnceAndOnlyToADeveloper_data();
    void reportedOnceAndOnlyToADeveloper();
    void exitWritesTheSettingsAfterAHandlerFailed();
    void shortSectionAfterALongOne();
    void qtTextsInRussian();
};

// Main makes its shortcut in the program's folder: it runs in a folder of its own.
void MainTest::startUpOrder()
{
    if (qEnvironmentVariableIsSet(kChildMarker))
        QSKIP("the child run");
    QTemporaryDir folder(QCoreApplication::applicationDirPath() + u"/main-XXXXXX"_s);
    QVERIFY(folder.isValid());
    const QString program =
        folder.filePath(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    if (::link(QFile::encodeName(QCoreApplication::applicationFilePath()).constData(),
               QFile::encodeName(program).constData()) != 0)
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildMarker), u"1"_s);
    QVERIFY_CHILD_PASSES(program, QStringList{u"startUpOrderInThisFolder"_s}, env, 60000,
                         "PASS   : MainTest::startUpOrderInThisFolder()");
}

void MainTest::startUpOrderInThisFolder()
{
    if (!qEnvironmentVariableIsSet(kChildMarker))
        QSKIP("runs in a folder of its own, started by startUpOrder");
    // Favourites 1/3 and 9/1 and section 0 saved; the shortcut is missing.
    const QString ini =
        QCoreApplication::applicationDirPath() + u'/' + QString::fromLatin1(kSettingsFileName);
    QFile file(ini);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(test::iniFile({1, 1, 3, 9, 1, 0, 10, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    file.close();

    StartUpWatch watch;
    StartUpLog log;
    qApp->installEventFilter(&watch);
    log.start();
    testProgram().program = Main(testOptions());
    // FormShown is set after the last mark: the log notes it at its end.
    log.stop();
    qApp->removeEventFilter(&watch);

    const QString blank = u"navigate <html><body></body></html>"_s;
    const QStringList expected = {
        blank, // the window's control
        u"yield"_s,
        u"yield"_s,
        u"yield"_s, // three times
        blank,      // Attach
        u"yield"_s, // until the document is there
        u"hook"_s,  // the document's events
        u"yield"_s,
        u"write <html><body></body></html>"_s,
        u"yield"_s, // Attach's write
        u"yield"_s, // once more
        u"yield"_s,
        u"write the introduction page"_s,
        u"yield"_s, // WriteBrowser
        u"show"_s,
        u"caption "_s + programName() + u" - [Избранное]"_s, // the saved section
        u"tray "_s + programName(),
        u"FormShown -1"_s,
        u"shortcut"_s,
    };
    QCOMPARE(log.events, expected);

    // Shown after the settings were read and the panel had its document,
    // before the section switch, the tray icon, FormShown and the shortcut.
    QVERIFY(watch.atShow.seen);
    QCOMPARE(watch.atShow.favouritesRead, 1);
    QVERIFY(watch.atShow.documentReady);
    QVERIFY(!watch.atShow.title.contains(u"["_s));
    QVERIFY(!watch.atShow.trayAdded);
    QCOMPARE(watch.atShow.formShown, kFalse);
    QVERIFY(!watch.atShow.shortcutMade);
    // The switch to the saved section comes next, on the shown window.
    QVERIFY(watch.atCaption.seen);
    QVERIFY(watch.atCaption.shown);
    QCOMPARE(watch.atCaption.title, programName() + u" - [Избранное]"_s);
    QVERIFY(!watch.atCaption.trayAdded);
    QCOMPARE(watch.atCaption.formShown, kFalse);
    QVERIFY(!watch.atCaption.shortcutMade);
    // Then the icon, the flag and, last, the shortcut.
    const Moment end = momentNow(Forma());
    QVERIFY(end.trayAdded);
    QCOMPARE(tray().TrayData().tip(), programName());
    QCOMPARE(end.formShown, kTrue);
    QVERIFY(end.shortcutMade);
    QCOMPARE(CurStrana, 0);
    QCOMPARE(MaxRadio, 1);
    QVERIFY(Forma().MenuStrana(0)->isChecked());
    tray().TrayDelete();
    endProgram();
}

void MainTest::handlerErrorsDoNotEndTheProgram()
{
    FailingHandler handler;
    const int before = app().caughtErrors();
    QCoreApplication::postEvent(&handler, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&handler, new QEvent(QEvent::User));
    QCoreApplication::processEvents();
    QCOMPARE(app().caughtErrors(), before + 2);
    QEvent direct(QEvent::User);
    QCoreApplication::sendEvent(&handler, &direct);
    QCOMPARE(app().caughtErrors(), before + 3);
}

void MainTest::reportedOnceAndOnlyToADeveloper_data()
{
    QTest::addColumn<QByteArray>("debug");
    QTest::addColumn<int>("lines");
    QTest::newRow("unset") << QByteArray() << 0;
    QTest::newRow("0") << QByteArray("0") << 0;
    QTest::newRow("1") << QByteArray("1") << 1;
}

void MainTest::reportedOnceAndOnlyToADeveloper()
{
    QFETCH(QByteArray, debug);
    QFETCH(int, lines);
    if (debug.isNull())
        qunsetenv("ARVEL_DEBUG");
    else
        qputenv("ARVEL_DEBUG", debug);
    // A fresh application object would be needed to see a first error again:
    // the report counts from the one this test's handler raises first.
    app().resetReportForTests();
    FailingHandler handler;
    const QByteArray said = stderrDuring([&] {
        for (int i = 0; i < 3; ++i) {
            QEvent event(QEvent::User);
            QCoreApplication::sendEvent(&handler, &event);
        }
    });
    qunsetenv("ARVEL_DEBUG");
    QCOMPARE(said.count('\n'), lines);
    if (lines > 0)
        QVERIFY2(said.contains("run-time error 9"), said.constData());
}

void MainTest::exitWritesTheSettingsAfterAHandlerFailed()
{
    QTemporaryDir folder;
    ProgramOptions options = testOptions();
    const QString file = folder.filePath(QString::fromLatin1(kSettingsFileName));
    options.settings = {folder.path(), file, file};
    startProgram(options);
    test::startUpState();
    FormShown = kTrue;
    Forma().show();
    std::int16_t section = 3;
    Forma().MenuStrana_Click(section);
    FailingHandler handler;
    QEvent failing(QEvent::User);
    QCoreApplication::sendEvent(&handler, &failing);
    QVERIFY(Forma().close());
    QFile written(folder.filePath(QString::fromLatin1(kSettingsFileName)));
    QVERIFY(written.open(QIODevice::ReadOnly));
    QVERIFY(written.readAll().startsWith("[arvel]\r\n"));
    endProgram();
}

// The crash that lost a run's favourites: a short section entered after a
// long one, its list slid out of the frame, then a key.
void MainTest::shortSectionAfterALongOne()
{
    test::startUpState();
    FormShown = kTrue;
    Forma().show();
    QVERIFY(QTest::qWaitForWindowExposed(&Forma()));
    PersistentSurface *list = Forma().ListPicture();
    std::int16_t longSection = 9;
    CurRadio[9] = 140;
    Forma().MenuStrana_Click(longSection);
    std::int16_t shortSection = 5; // six rows
    Forma().MenuStrana_Click(shortSection);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);
    for (int i = 0; i < 2; ++i) {
        QWheelEvent wheel(QPointF(300, 20), list->mapToGlobal(QPointF(300, 20)), QPoint(),
                          QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(list, &wheel);
    }
    Forma().VScroll1()->setValue(Forma().VScroll1()->maximum());
    const int errors = app().caughtErrors();
    QTest::keyClick(list, Qt::Key_Up);
    QCOMPARE(app().caughtErrors(), errors);
    QVERIFY(SelRadio >= 0 && SelRadio <= MaxRadio);
    QCOMPARE(Forma().VScroll1()->value(), 0);
    endProgram();
}

void MainTest::qtTextsInRussian()
{
    QVERIFY(loadQtTranslations(app()));
    QMessageBox box(QMessageBox::Question, u"t"_s, u"q"_s, QMessageBox::Cancel | QMessageBox::Ok);
    QCOMPARE(box.button(QMessageBox::Cancel)->text(), u"Отмена"_s);
}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Application application(argc, argv);
    MainTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_main.moc"
