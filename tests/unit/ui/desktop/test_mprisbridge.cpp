// The program under the desktop's media controls: what the player box does
// as MPRIS2 reports it, and the controls steering the window as its keys do.
#include <QAction>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "model/catalogue/clsRadio.h"
#include "model/settings/SettingsFile.h"
#include "model/settings/SettingsFixture.h"
#include "model/state/SettingsLocation.h"
#include "model/state/State.h"
#include "platform/MediaPlayer.h"
#include "platform/MessageBox.h"
#include "platform/VirtualKey.h"
#include "support/PrivateBus.h"
#include "support/TestProgram.h"
#include "ui/desktop/MprisBridge.h"
#include "ui/desktop/Tray.h"
#include "ui/mainwindow/frmForma.h"

using namespace Qt::StringLiterals;
using namespace arvel;
using namespace arvel::test;
using arvel::test::PrivateBus;

namespace {

using State = PlaybackController::State;
constexpr int kSection = 9; // 150 rows

// Nothing listens there: a play fails at once without opening the sound output.
QString refusedAddress(int row)
{
    return u"http://127.0.0.1:9/row%1.mp3"_s.arg(row);
}

void startUp()
{
    test::startUpState();
    for (int row = 0; row < 5; ++row)
        Radio(kSection).Add(row, 0, refusedAddress(row));
    std::int16_t index = kSection;
    Forma().MenuStrana_Click(index);
    FormShown = kTrue;
    Forma().show();
}

MediaPlayer &box()
{
    return *Forma().MediaPlayer1();
}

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

    MprisBridge *bridge_ = nullptr;
    QTemporaryDir folder_;

private slots:
    void init()
    {
        endProgram();
        startUp();
        bridge_ = new MprisBridge(Forma());
    }
    void cleanup()
    {
        box().stop();
        delete bridge_;
        exitQuestion().answerNext(std::nullopt);
    }
    void cleanupTestCase()
    {
        tray().TrayDelete();
        endProgram();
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
        Forma().listKeyDown(kKeyDown);
        Forma().listKeyDown(kKeyDown);
        bridge_->play();
        QCOMPARE(CurRadio[kSection], 2);
        QCOMPARE(box().address(), refusedAddress(2));
        const MprisPlayer::Track track = bridge_->track();
        QCOMPARE(track.station, Radio(kSection).List(2, 1));
        QCOMPARE(track.title, track.station); // no stream title
        QCOMPARE(track.section, u"США"_s);
        QCOMPARE(track.url, refusedAddress(2));
        QCOMPARE(bridge_->status(), MprisPlayer::Status::Playing);
        bridge_->stop();
        QCOMPARE(bridge_->status(), MprisPlayer::Status::Stopped);
    }

    // Down or Up, then Enter: the highlight moves and the new row plays.
    void nextAndPrevious()
    {
        struct Step {
            void (MprisBridge::*command)();
            int row;
        };
        const Step steps[] = {{&MprisBridge::next, 1},     {&MprisBridge::next, 2},
                              {&MprisBridge::previous, 1}, {&MprisBridge::previous, 0},
                              {&MprisBridge::previous, 0}, {&MprisBridge::next, 1}};
        for (const Step &step : steps) {
            (bridge_->*step.command)();
            QCOMPARE(SelRadio, step.row);
            QCOMPARE(CurRadio[kSection], step.row);
            QCOMPARE(box().address(), refusedAddress(step.row));
            QCOMPARE(bridge_->track().station, Radio(kSection).List(step.row, 1));
        }
    }

    // Resumed after the list moved to another section, it is still the same station.
    void resumeKeepsTheChosenStation()
    {
        Forma().listKeyDown(kKeyDown);
        Forma().listKeyDown(kKeyEnter);
        const QString station = Radio(kSection).List(1, 1);
        bridge_->stop();
        std::int16_t russia = 1;
        Forma().MenuStrana_Click(russia);
        bridge_->play();
        QCOMPARE(box().address(), refusedAddress(1));
        QCOMPARE(bridge_->track().station, station);
        QCOMPARE(bridge_->track().section, u"США"_s);
        bridge_->playPause();
        QCOMPARE(bridge_->status(), MprisPlayer::Status::Stopped);
    }

    void volumeFollowsTheSliderAndBack()
    {
        bridge_->setVolume(0.3);
        QCOMPARE(box().volume(), 30);
        box().setVolume(70);
        QCOMPARE(bridge_->volume(), 0.7);

        struct Key {
            void (*press)(MprisBridge &);
            int before;
            int after;
        };
        const Key keys[] = {
            {[](MprisBridge &b) { b.toggleMute(); }, 70, 0},
            {[](MprisBridge &b) { b.toggleMute(); }, 0, 70}, // back to where it was
            {[](MprisBridge &b) { b.stepVolume(5); }, 70, 75},
            {[](MprisBridge &b) { b.stepVolume(5); }, 98, 100},
            {[](MprisBridge &b) { b.stepVolume(-5); }, 3, 0},
        };
        for (const Key &key : keys) {
            box().setVolume(key.before);
            key.press(*bridge_);
            QCOMPARE(box().volume(), key.after);
        }
    }

    // On a bus: the slider's moves are announced, the bus's Volume moves the slider.
    void volumeBothWaysOnTheBus()
    {
        PrivateBus bus;
        if (bus.address().isEmpty())
            QSKIP("dbus-daemon is not installed");
        QDBusConnection server = QDBusConnection::connectToBus(bus.address(), u"server"_s);
        QDBusConnection client = QDBusConnection::connectToBus(bus.address(), u"client"_s);
        QVERIFY(bridge_->registerOn(server));
        VolumeLog log;
        QVERIFY(client.connect(mprisBusName(), u"/org/mpris/MediaPlayer2"_s,
                               u"org.freedesktop.DBus.Properties"_s, u"PropertiesChanged"_s, &log,
                               SLOT(changed(QString, QVariantMap, QStringList))));

        box().setVolume(40);
        QTRY_COMPARE(log.volumes, QList<double>{0.4});

        QDBusMessage set =
            QDBusMessage::createMethodCall(mprisBusName(), u"/org/mpris/MediaPlayer2"_s,
                                           u"org.freedesktop.DBus.Properties"_s, u"Set"_s);
        set << u"org.mpris.MediaPlayer2.Player"_s << u"Volume"_s
            << QVariant::fromValue(QDBusVariant(0.25));
        QCOMPARE(client.call(set, QDBus::BlockWithGui).type(), QDBusMessage::ReplyMessage);
        QCOMPARE(box().volume(), 25);
        QTRY_COMPARE(log.volumes, (QList<double>{0.4, 0.25}));

        delete bridge_; // leaves the bus before the connections go
        bridge_ = nullptr;
        QDBusConnection::disconnectFromBus(u"server"_s);
        QDBusConnection::disconnectFromBus(u"client"_s);
        bridge_ = new MprisBridge(Forma());
    }

    // Quit from outside writes the settings and closes without the exit
    // question, even from the tray.
    void quitWritesWithoutAsking_data()
    {
        QTest::addColumn<bool>("hidden");
        QTest::newRow("shown") << false;
        QTest::newRow("hidden in the tray") << true;
    }
    void quitWritesWithoutAsking()
    {
        QFETCH(bool, hidden);
        QVERIFY(folder_.isValid());
        const QString path = folder_.filePath(QString::fromLatin1(kSettingsFileName));
        QFile::remove(path);
        delete bridge_;
        ProgramOptions options = testOptions();
        options.settings = {folder_.path(), path, path};
        startProgram(options);
        startUp();
        bridge_ = new MprisBridge(Forma());
        if (hidden) {
            Forma().setVisible(false);
            FormShown = kFalse;
        }
        exitQuestion().takeAsked();
        exitQuestion().answerNext(Answer::No); // would keep it open, were anything asked
        bridge_->quit();
        QVERIFY(!exitQuestion().takeAsked());
        QVERIFY(!Forma().isVisible());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), settingsFileContent());
    }
};

QTEST_MAIN(MprisBridgeTest)
#include "test_mprisbridge.moc"
