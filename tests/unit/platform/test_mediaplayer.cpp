// The player box as a view of its playback controller, which runs on a fake
// media library, fetch and clock: the stop/play button, the title in the
// tooltip, the status and title lines as a screen reader reads them, the
// state passed on. The library itself is tested in
// test_mpvengine, the whole player against a server in test_player.

#include <QAccessible>
#include <QApplication>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <memory>

#include "platform/Accessibility.h"
#include "platform/MediaPlayer.h"
#include "playback/PlaybackFakes.h"
#include "playback/StreamTitle.h"

using namespace Qt::StringLiterals;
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

private:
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

QTEST_MAIN(TestMediaPlayer)
#include "test_mediaplayer.moc"
