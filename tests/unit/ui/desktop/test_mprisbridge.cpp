// The program under the desktop's media controls, without a window or a
// media library: what the controller does as MPRIS2 reports it, and the
// controls steering the list as its keys do, through the remote door.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QTest>

#include <algorithm>
#include <memory>

#include "model/catalogue/clsRadio.h"
#include "model/settings/SettingsFixture.h"
#include "model/state/State.h"
#include "playback/PlaybackController.h"
#include "playback/PlaybackFakes.h"
#include "support/PrivateBus.h"
#include "ui/desktop/MprisBridge.h"
#include "ui/desktop/RemoteDoor.h"
#include "ui/desktop/RemoteWindow.h"
#include "ui/mainwindow/frmForma.h"

using namespace Qt::StringLiterals;
using namespace arvel;
using arvel::test::PrivateBus;

namespace {

using State = PlaybackController::State;
using Command = RemoteDoor::Command;
constexpr int kSection = 9;
constexpr int kRows = 5;

QString address(int row)
{
    return u"http://127.0.0.1:9/row%1.mp3"_s.arg(row);
}

// What the library is told when a row plays: whatever played stops first.
QString opened(int row)
{
    return u"stop; open "_s + address(row);
}

// The list as the window keeps it: the highlight, the chosen station, and
// whether something is open over it.
class FakeWindow final : public RemoteWindow {
public:
    explicit FakeWindow(PlaybackController &player) : player_(player) {}

    void playHighlighted() override
    {
        CurRadio[static_cast<std::size_t>(CurStrana)] = SelRadio;
        player_.play(Radio(CurStrana).List(SelRadio, 0));
    }
    bool stepHighlight(int rows) override
    {
        const std::int32_t before = SelRadio;
        SelRadio = std::clamp(SelRadio + rows, 0, kRows - 1);
        return SelRadio != before;
    }
    bool highlightIsChosen() const override
    {
        return CurRadio[static_cast<std::size_t>(CurStrana)] == SelRadio;
    }
    QString sectionName() const override { return sectionCaption(CurStrana); }
    bool busy() const override { return busy_; }
    void raiseWindow() override { ++raised; }
    void openAddress(const QString &address) override { openedAddresses << address; }

    bool busy_ = false;
    int raised = 0;
    QStringList openedAddresses;

private:
    PlaybackController &player_;
};

} // namespace

// A receiver of PropertiesChanged; QtDBus needs a slot to connect to.
class VolumeLog : public QObject {
    Q_OBJECT
public:
    QList<double> volumes;
public slots:
    void changed(const QString &, const QVariantMap &props, const QStringList &)
    {
        if (props.contains(u"Volume"_s))
            volumes << props.value(u"Volume"_s).toDouble();
    }
};

class MprisBridgeTest : public QObject {
    Q_OBJECT

    CallLog log_;
    FakeClock clock_;
    FakeEngine *engine_ = nullptr;
    std::unique_ptr<PlaybackController> player_;
    std::unique_ptr<FakeWindow> window_;
    std::unique_ptr<RemoteDoor> door_;
    std::unique_ptr<MprisBridge> bridge_;
    int quits_ = 0;

    void makeBridge() { bridge_ = std::make_unique<MprisBridge>(*player_, *window_, *door_); }

private slots:
    void init()
    {
        test::startUpState();
        for (int row = 0; row < kRows; ++row)
            Radio(kSection).Add(row, 0, address(row));
        CurStrana = kSection;
        SelRadio = 0;
        auto engine = std::make_unique<FakeEngine>(log_);
        engine_ = engine.get();
        player_ = std::make_unique<PlaybackController>(std::move(engine),
                                                       std::make_unique<FakeFetch>(log_), clock_);
        window_ = std::make_unique<FakeWindow>(*player_);
        quits_ = 0;
        door_ = std::make_unique<RemoteDoor>(*player_, *window_, [this] { ++quits_; });
        makeBridge();
        log_.take();
    }
    void cleanup()
    {
        bridge_.reset();
        door_.reset();
        window_.reset();
        player_.reset();
    }

    void statusOfEachState_data()
    {
        QTest::addColumn<State>("state");
        QTest::addColumn<bool>("playing");
        QTest::newRow("idle, before the first play") << State::Idle << false;
        QTest::newRow("connecting") << State::Connecting << true;
        QTest::newRow("buffering") << State::Buffering << true;
        QTest::newRow("playing") << State::Playing << true;
        QTest::newRow("reconnecting") << State::Reconnecting << true;
        QTest::newRow("stopped") << State::Stopped << false;
        QTest::newRow("failed") << State::Failed << false;
    }
    void statusOfEachState()
    {
        QFETCH(State, state);
        QFETCH(bool, playing);
        QCOMPARE(MprisBridge::statusOf(state) == MprisPlayer::Status::Playing, playing);
    }

    void nothingBeforeTheFirstPlay()
    {
        QCOMPARE(bridge_->status(), MprisPlayer::Status::Stopped);
        QVERIFY(bridge_->track().station.isEmpty());
        QVERIFY(bridge_->track().url.isEmpty());
    }

    // Play without an earlier play takes the highlighted row, as Enter.
    void firstPlayTakesTheHighlightedRow()
    {
        SelRadio = 2;
        bridge_->play();
        QCOMPARE(CurRadio[kSection], 2);
        QCOMPARE(log_.take(), opened(2));
        const MprisPlayer::Track track = bridge_->track();
        QCOMPARE(track.station, Radio(kSection).List(2, 1));
        QCOMPARE(track.title, track.station); // no stream title
        QCOMPARE(track.section, u"США"_s);
        QCOMPARE(track.url, address(2));
        QCOMPARE(bridge_->status(), MprisPlayer::Status::Playing);
        bridge_->stop();
        QCOMPARE(bridge_->status(), MprisPlayer::Status::Stopped);
        QCOMPARE(log_.take(), u"stop"_s);
        // A stream title, once there is one, names the track.
        bridge_->play();
        emit engine_->titleChanged("Песня");
        QCOMPARE(bridge_->track().title, u"Песня"_s);
        QCOMPARE(bridge_->track().station, Radio(kSection).List(2, 1));
    }

    // Down or Up, then Enter: the highlight moves and the new row plays; at
    // either end the station playing there plays on.
    void nextAndPrevious()
    {
        struct Step {
            void (MprisBridge::*command)();
            int row;
            QString calls;
        };
        const Step steps[] = {
            {&MprisBridge::next, 1, opened(1)}, {&MprisBridge::previous, 0, opened(0)},
            {&MprisBridge::previous, 0, {}}, // the top row plays on
            {&MprisBridge::next, 1, opened(1)}, {&MprisBridge::next, 2, opened(2)},
            {&MprisBridge::next, 3, opened(3)}, {&MprisBridge::next, 4, opened(4)},
            {&MprisBridge::next, 4, {}}, // and so does the bottom row
        };
        bridge_->play();
        log_.take();
        for (const Step &step : steps) {
            (bridge_.get()->*step.command)();
            QCOMPARE(SelRadio, step.row);
            QCOMPARE(CurRadio[kSection], step.row);
            QCOMPARE(log_.take(), step.calls);
            QCOMPARE(bridge_->track().station, Radio(kSection).List(step.row, 1));
        }
        // Stopped at an end, the station there plays again.
        bridge_->stop();
        log_.take();
        bridge_->next();
        QCOMPARE(log_.take(), opened(4));
    }

    // Resumed after the list moved to another section, it is still the same station.
    void resumeKeepsTheChosenStation()
    {
        SelRadio = 1;
        window_->playHighlighted();
        const QString station = Radio(kSection).List(1, 1);
        bridge_->stop();
        CurStrana = 1;
        SelRadio = 0;
        log_.take();
        bridge_->play();
        QCOMPARE(log_.take(), opened(1));
        QCOMPARE(bridge_->track().station, station);
        QCOMPARE(bridge_->track().section, u"США"_s);
    }

    // The controller's volume is what MPRIS shows; MPRIS sets it.
    void volumeBothWays_data()
    {
        QTest::addColumn<double>("set");
        QTest::addColumn<int>("percent");
        QTest::newRow("some") << 0.3 << 30;
        QTest::newRow("rounded") << 0.456 << 46;
        QTest::newRow("silent") << 0.0 << 0;
        QTest::newRow("full") << 1.0 << 100;
        QTest::newRow("above full") << 1.7 << 100;
        QTest::newRow("below silent") << -0.2 << 0;
    }
    void volumeBothWays()
    {
        QFETCH(double, set);
        QFETCH(int, percent);
        player_->setVolume(50);
        bridge_->setVolume(set);
        QCOMPARE(player_->volume(), percent);
        QCOMPARE(engine_->volume, percent);
        player_->setVolume(70);
        QCOMPARE(bridge_->volume(), 0.7);
    }

    // The media keys' volume commands.
    void volumeKeys()
    {
        struct Key {
            Command command;
            int before;
            int after;
        };
        const Key keys[] = {
            {Command::Mute, 70, 0},      {Command::Mute, 0, 70}, // back to where it was
            {Command::VolumeUp, 70, 75}, {Command::VolumeUp, 98, 100}, {Command::VolumeDown, 3, 0},
        };
        for (const Key &key : keys) {
            player_->setVolume(key.before);
            QVERIFY(door_->send(key.command));
            QCOMPARE(player_->volume(), key.after);
        }
    }

    // The bridge's commands reach the door; while something is open the
    // door refuses what would move the list.
    void commandsPassTheDoor_data()
    {
        QTest::addColumn<bool>("busy");
        QTest::newRow("nothing open") << false;
        QTest::newRow("something open") << true;
    }
    void commandsPassTheDoor()
    {
        QFETCH(bool, busy);
        SelRadio = 1;
        window_->playHighlighted();
        log_.take();
        window_->busy_ = busy;
        bridge_->next();
        QCOMPARE(SelRadio, busy ? 1 : 2);
        QCOMPARE(log_.take(), busy ? QString() : opened(2));
        bridge_->stop();
        QCOMPARE(log_.take(), u"stop"_s);
        bridge_->play(); // the chosen station again: nothing moves
        QCOMPARE(log_.take(), opened(busy ? 1 : 2));
        bridge_->raise();
        QCOMPARE(window_->raised, 1);
        // An address from outside is refused too while something is open.
        bridge_->openUri(u"http://radio.example/live"_s);
        QCOMPARE(window_->openedAddresses,
                 busy ? QStringList() : QStringList{u"http://radio.example/live"_s});
        bridge_->quit();
        QCOMPARE(quits_, 1);
    }

    // On a bus: the controller's changes are announced, the bus's Volume
    // moves the controller.
    void volumeOnTheBus()
    {
        PrivateBus bus;
        if (bus.address().isEmpty())
            QFAIL("dbus-daemon is missing; the test command installs it");
        {
            QDBusConnection server = QDBusConnection::connectToBus(bus.address(), u"server"_s);
            QDBusConnection client = QDBusConnection::connectToBus(bus.address(), u"client"_s);
            QVERIFY(bridge_->registerOn(server));
            VolumeLog volumes;
            QVERIFY(client.connect(mprisBusName(), u"/org/mpris/MediaPlayer2"_s,
                                   u"org.freedesktop.DBus.Properties"_s, u"PropertiesChanged"_s,
                                   &volumes, SLOT(changed(QString, QVariantMap, QStringList))));

            player_->setVolume(40);
            QTRY_COMPARE(volumes.volumes, QList<double>{0.4});

            QDBusMessage set =
                QDBusMessage::createMethodCall(mprisBusName(), u"/org/mpris/MediaPlayer2"_s,
                                               u"org.freedesktop.DBus.Properties"_s, u"Set"_s);
            set << u"org.mpris.MediaPlayer2.Player"_s << u"Volume"_s
                << QVariant::fromValue(QDBusVariant(0.25));
            QCOMPARE(client.call(set, QDBus::BlockWithGui).type(), QDBusMessage::ReplyMessage);
            QCOMPARE(player_->volume(), 25);
            QTRY_COMPARE(volumes.volumes, (QList<double>{0.4, 0.25}));
            bridge_.reset(); // leaves the bus before the connections go
        }
        QDBusConnection::disconnectFromBus(u"server"_s);
        QDBusConnection::disconnectFromBus(u"client"_s);
    }
};

QTEST_MAIN(MprisBridgeTest)
#include "test_mprisbridge.moc"
