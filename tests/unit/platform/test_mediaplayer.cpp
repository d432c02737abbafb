// The player box as a view of its playback controller, which runs on a fake
// media library, fetch and clock: the stop/play button, the title in the
// tooltip, the status and title lines as a screen reader reads them, a long
// title moving across its line only while it can be seen, the state passed on. The library itself
// is tested in test_mpvengine, the whole player against a server in test_player.

#include <QAccessible>
#include <QApplication>
#include <QPainter>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <memory>

#include "platform/Accessibility.h"
#include "platform/Marquee.h"
#include "platform/MediaPlayer.h"
#include "playback/PlaybackFakes.h"
#include "playback/StreamTitle.h"

using namespace Qt::StringLiterals;
using arvel::Marquee;
using arvel::MediaPlayer;
using arvel::PlaybackController;
using State = PlaybackController::State;

namespace {

const QString kStation = u"http://radio.example.net/live"_s;

// The names of the box's labels, as a screen reader gets them: status, title.
QStringList labels(MediaPlayer &box)
{
    QStringList names;
    QAccessibleInterface *player = QAccessible::queryAccessibleInterface(&box);
    for (int i = 0; i < player->childCount(); ++i)
        if (player->child(i)->role() == QAccessible::StaticText)
            names << player->child(i)->text(QAccessible::Name);
    return names;
}

// Where the box draws the title, and how.
const QRect kTitleLine(38, 17, 175, 13);
const int kFade = 12; // the fade at an edge the title goes on past

QFont titleFont()
{
    QFont font(u"Liberation Sans"_s);
    font.setPixelSize(11);
    return font;
}

// A title of more than two lines' worth, its start and end unlike each other.
const QString kLongTitle = u"Начало длинного названия песни, которое идёт и идёт, "
                           "пока не кончится словами: вот и конец"_s;

QImage titleLine(MediaPlayer &box)
{
    return box.grab().toImage().copy(kTitleLine).convertToFormat(QImage::Format_RGB32);
}

// The title drawn whole on one long line, as the box draws it.
QImage wholeTitle(MediaPlayer &box, const QString &title)
{
    const int wide = QFontMetrics(titleFont()).horizontalAdvance(title);
    QImage image(wide + kTitleLine.width(), kTitleLine.height(), QImage::Format_RGB32);
    image.fill(box.palette().color(QPalette::Window));
    QPainter painter(&image);
    painter.setFont(titleFont());
    painter.setPen(box.palette().color(QPalette::WindowText));
    painter.drawText(image.rect(), Qt::AlignLeft | Qt::AlignVCenter, title);
    return image;
}

// The part of the line no fade covers.
QImage unfaded(const QImage &line)
{
    return line.copy(kFade, 0, line.width() - 2 * kFade, line.height());
}

} // namespace

class TestMediaPlayer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { arvel::installAccessibility(u"Радиоприёмник ARVEL"_s); }
    void init()
    {
        auto engine = std::make_unique<FakeEngine>(log_);
        engine_ = engine.get();
        controller_ = std::make_unique<PlaybackController>(
            std::move(engine), std::make_unique<FakeFetch>(log_), clock_);
        box_ = std::make_unique<MediaPlayer>(*controller_);
        log_.take();
    }
    void cleanup()
    {
        box_.reset();
        controller_.reset();
    }

    void stopAndPlayButton();
    void titles_data();
    void titles();
    void volumeSlider();
    void marquee_data();
    void marquee();
    void longTitleShownWholeOverTime_data();
    void longTitleShownWholeOverTime();
    void ticksOnlyWhileSeen_data();
    void ticksOnlyWhileSeen();

private:
    void playTitle(const QString &title)
    {
        box_->play(kStation);
        emit engine_->soundStarted();
        emit engine_->titleChanged(title.toUtf8());
    }

    CallLog log_;
    FakeClock clock_;
    FakeEngine *engine_ = nullptr;
    std::unique_ptr<PlaybackController> controller_;
    std::unique_ptr<MediaPlayer> box_;
};

void TestMediaPlayer::stopAndPlayButton()
{
    auto *button = box_->findChild<QToolButton *>();
    QVERIFY(button);
    // Reached with Tab; a click leaves the keyboard where it was.
    QCOMPARE(button->focusPolicy(), Qt::TabFocus);
    QCOMPARE(button->toolTip(), u"Слушать"_s);
    QCOMPARE(labels(*box_), (QStringList{u"Выберите станцию"_s, QString()}));

    QSignalSpy states(box_.get(), &MediaPlayer::stateChanged);
    box_->play(kStation);
    emit engine_->soundStarted();
    QCOMPARE(box_->state(), State::Playing);
    QCOMPARE(states.first().first().value<State>(), State::Connecting);
    QCOMPARE(states.last().first().value<State>(), State::Playing);
    QCOMPARE(button->toolTip(), u"Остановить"_s);
    QCOMPARE(labels(*box_).first(), box_->statusText());
    log_.take();

    // Enter presses it, as Space does.
    QTest::keyClick(button, Qt::Key_Return);
    QCOMPARE(box_->state(), State::Stopped);
    QCOMPARE(box_->statusText(), u"Остановлено"_s);
    QCOMPARE(labels(*box_).first(), u"Остановлено"_s);
    QCOMPARE(button->toolTip(), u"Слушать"_s);
    QCOMPARE(log_.take(), u"stop"_s);

    button->click();
    QCOMPARE(box_->state(), State::Connecting);
    QCOMPARE(log_.take(), u"stop; open "_s + kStation);
    QCOMPARE(button->toolTip(), u"Остановить"_s);

    // The same icon while only the title changes: each new one is drawn
    // anew into Qt's pixmap cache, which then grows title by title.
    emit engine_->soundStarted();
    const qint64 icon = button->icon().cacheKey();
    for (int i = 0; i < 20; ++i)
        emit engine_->titleChanged("Title " + QByteArray::number(i));
    QCOMPARE(button->icon().cacheKey(), icon);
    box_->stop();
    QVERIFY(button->icon().cacheKey() != icon);
}

void TestMediaPlayer::titles_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QString>("shown");

    QTest::newRow("ascii") << QByteArray("Artist - Song") << u"Artist - Song"_s;
    QTest::newRow("utf-8") << u"Кино - Группа крови"_s.toUtf8() << u"Кино - Группа крови"_s;
    QTest::newRow("windows-1251")
        << QByteArray("\xCA\xE8\xED\xEE - \xC3\xF0\xF3\xEF\xEF\xE0 \xEA\xF0\xEE\xE2\xE8")
        << u"Кино - Группа крови"_s;
    QTest::newRow("markup stays text")
        << QByteArray("<b>Bold</b> &amp; <i>co</i>") << u"<b>Bold</b> &amp; <i>co</i>"_s;
    // The longest title an ICY block can carry.
    const QByteArray longest(4080 - 15, 'x');
    QTest::newRow("longest") << longest << QString(arvel::kMaxStreamTitleChars - 1, u'x') + u'…';
}

void TestMediaPlayer::titles()
{
    QFETCH(QByteArray, sent);
    QFETCH(QString, shown);

    QSignalSpy titles(box_.get(), &MediaPlayer::nowPlayingChanged);
    box_->play(kStation);
    emit engine_->soundStarted();
    emit engine_->titleChanged(sent);
    QCOMPARE(box_->nowPlaying(), shown);
    QCOMPARE(titles.count(), 1);
    QCOMPARE(titles.first().first().toString(), shown);
    // Shown as text, whatever it holds; a reader gets it plain.
    QVERIFY(box_->toolTip().contains(shown.toHtmlEscaped()));
    QCOMPARE(labels(*box_).last(), shown);
    QVERIFY(!QAccessible::queryAccessibleInterface(box_.get())
                 ->text(QAccessible::Description)
                 .contains(u"<p"_s));
}

// The slider is one view of the controller's volume: it shows every change,
// whoever made it, and a move of it is the controller's change.
void TestMediaPlayer::volumeSlider()
{
    auto *slider = box_->findChild<QSlider *>();
    QVERIFY(slider);
    QCOMPARE(slider->value(), 100);
    QCOMPARE(slider->toolTip(), u"Громкость: 100 %"_s);

    controller_->setVolume(30); // as MPRIS or the volume file would
    QCOMPARE(slider->value(), 30);
    QCOMPARE(slider->toolTip(), u"Громкость: 30 %"_s);

    QSignalSpy changes(controller_.get(), &PlaybackController::volumeChanged);
    slider->setValue(55); // as the user's drag
    QCOMPARE(controller_->volume(), 55);
    QCOMPARE(engine_->volume, 55);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(slider->toolTip(), u"Громкость: 55 %"_s);

    // A box made later starts at the controller's volume.
    MediaPlayer later(*controller_);
    QCOMPARE(later.findChild<QSlider *>()->value(), 55);
}

void TestMediaPlayer::marquee_data()
{
    QTest::addColumn<int>("overflow");
    QTest::addColumn<qint64>("elapsed");
    QTest::addColumn<int>("offset");
    QTest::addColumn<qint64>("nextChange");

    // 60 pixels too wide: 3 s at the start, 2 s on the way, 2 s at the end.
    QTest::newRow("fits") << 0 << qint64(5000) << 0 << qint64(0);
    QTest::newRow("begins at its start") << 60 << qint64(0) << 0 << qint64(3034);
    QTest::newRow("end of the first rest") << 60 << qint64(2999) << 0 << qint64(35);
    QTest::newRow("first pixel") << 60 << qint64(3034) << 1 << qint64(33);
    QTest::newRow("a second on the way") << 60 << qint64(4000) << 30 << qint64(34);
    QTest::newRow("its end shows") << 60 << qint64(5000) << 60 << qint64(2000);
    QTest::newRow("resting at its end") << 60 << qint64(6999) << 60 << qint64(1);
    QTest::newRow("its start again") << 60 << qint64(7000) << 0 << qint64(3034);
    QTest::newRow("second round") << 60 << qint64(11000) << 30 << qint64(34);
    // The longest title kept, some 2,000 pixels: 70 s on the way.
    QTest::newRow("longest") << 2100 << qint64(3000 + 70000) << 2100 << qint64(2000);
}

void TestMediaPlayer::marquee()
{
    QFETCH(int, overflow);
    QFETCH(qint64, elapsed);
    QFETCH(int, offset);
    QFETCH(qint64, nextChange);

    const Marquee motion(overflow);
    QCOMPARE(motion.offsetAt(elapsed), offset);
    QCOMPARE(motion.nextChangeAfter(elapsed), nextChange);
    if (nextChange > 0) {
        QCOMPARE(motion.offsetAt(elapsed + nextChange - 1), offset);
        QVERIFY(motion.offsetAt(elapsed + nextChange) != offset);
    }
}

// A title too long for its line shows its start, then moves until its end
// shows, then starts again; the text the line cannot hold fades at its edge.
void TestMediaPlayer::longTitleShownWholeOverTime_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("default palette") << false;
    QTest::newRow("dark palette") << true;
}

void TestMediaPlayer::longTitleShownWholeOverTime()
{
    QFETCH(bool, dark);
    if (dark) {
        QPalette colors = box_->palette();
        colors.setColor(QPalette::Window, QColor(30, 30, 30));
        colors.setColor(QPalette::WindowText, QColor(230, 230, 230));
        box_->setPalette(colors);
    }
    box_->show();
    QVERIFY(QTest::qWaitForWindowExposed(box_.get()));
    playTitle(kLongTitle);
    const QImage whole = wholeTitle(*box_, kLongTitle);
    const int overflow =
        QFontMetrics(titleFont()).horizontalAdvance(kLongTitle) - kTitleLine.width();
    QVERIFY2(overflow > kTitleLine.width(), "a title of more than two lines");
    const auto part = [&](int from) {
        return unfaded(whole.copy(from, 0, kTitleLine.width(), kTitleLine.height()));
    };

    const QImage start = titleLine(*box_);
    QCOMPARE(unfaded(start), part(0));
    // Where the title goes on it fades into the box's ground.
    const QColor ground = box_->palette().color(QPalette::Window);
    QVERIFY(start.copy(kTitleLine.width() - kFade, 0, kFade, 13) !=
            whole.copy(kTitleLine.width() - kFade, 0, kFade, 13));
    const auto near = [](const QColor &a, const QColor &b) {
        return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue()) <
               24;
    };
    for (int y = 0; y < kTitleLine.height(); ++y)
        QVERIFY(near(start.pixelColor(kTitleLine.width() - 1, y), ground));
    clock_.advance(Marquee::kStartRestMs - 1);
    QCOMPARE(titleLine(*box_), start);

    clock_.advance(1 + 1000);
    QCOMPARE(unfaded(titleLine(*box_)), part(Marquee::kPixelsPerSecond));

    const qint64 moving =
        (qint64(overflow) * 1000 + Marquee::kPixelsPerSecond - 1) / Marquee::kPixelsPerSecond;
    clock_.advance(moving - 1000);
    const QImage end = titleLine(*box_);
    QCOMPARE(unfaded(end), part(overflow));
    // Nothing after the end: its last pixels are drawn as they are.
    QCOMPARE(end.copy(kTitleLine.width() - kFade, 0, kFade, 13),
             whole.copy(overflow + kTitleLine.width() - kFade, 0, kFade, 13));
    clock_.advance(Marquee::kEndRestMs - 1);
    QCOMPARE(titleLine(*box_), end);

    clock_.advance(1);
    QCOMPARE(titleLine(*box_), start);
    // Whole for a reader and in the tooltip all along.
    QCOMPARE(labels(*box_).last(), kLongTitle);
    QVERIFY(box_->toolTip().contains(kLongTitle));
}

// The line's timer runs only while a title too long for it can be seen: a
// short title, a hidden or minimised window cost nothing.
void TestMediaPlayer::ticksOnlyWhileSeen_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("window");
    QTest::addColumn<bool>("ticks");

    const QString shortTitle = u"Кино - Группа крови"_s;
    QTest::newRow("short title, shown") << shortTitle << u"shown"_s << false;
    QTest::newRow("long title, shown") << kLongTitle << u"shown"_s << true;
    QTest::newRow("long title, never shown") << kLongTitle << u"never shown"_s << false;
    QTest::newRow("long title, hidden") << kLongTitle << u"hidden"_s << false;
    QTest::newRow("long title, minimised") << kLongTitle << u"minimised"_s << false;
}

void TestMediaPlayer::ticksOnlyWhileSeen()
{
    QFETCH(QString, title);
    QFETCH(QString, window);
    QFETCH(bool, ticks);

    if (window != u"never shown"_s) {
        box_->show();
        QVERIFY(QTest::qWaitForWindowExposed(box_.get()));
    }
    box_->play(kStation);
    emit engine_->soundStarted();
    const int before = clock_.activeTimers();
    emit engine_->titleChanged(title.toUtf8());
    if (window == u"hidden"_s)
        box_->hide();
    if (window == u"minimised"_s) {
        box_->showMinimized();
        QTRY_VERIFY(box_->windowHandle()->visibility() == QWindow::Minimized);
    }
    QCOMPARE(clock_.activeTimers(), before + (ticks ? 1 : 0));
    const QImage shown = titleLine(*box_);
    clock_.advance(Marquee::kStartRestMs + 2000);
    QCOMPARE(titleLine(*box_) != shown, ticks);

    // Seen again, a long title starts at its start.
    if (window == u"hidden"_s || window == u"minimised"_s) {
        box_->showNormal();
        QTRY_COMPARE(clock_.activeTimers(), before + 1);
        QCOMPARE(titleLine(*box_), shown);
    }
}

QTEST_MAIN(TestMediaPlayer)
#include "test_mediaplayer.moc"
