/*
 * Tests an MprisService from the outside, over a real D-Bus daemon started for the run. Calls
 * leave on client_, cross the daemon to the service registered on server_, and end in a
 * FakePlayer, whose log and fields the tests then read directly. Both connections live in this one
 * process and thread, so blocking calls must keep the event loop running or the service could not
 * answer them. The bus and connections last for the whole run, while init() and cleanup() give
 * every test row its own player and service. Property reads follow the player at once; change
 * signals are driven by update().
 */
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QSignalSpy>
#include <QTest>

#include <limits>

#include "model/state/ProgramName.h"
#include "platform/MprisService.h"
#include "support/PrivateBus.h"

using namespace Qt::StringLiterals;
using arvel::MprisPlayer;
using arvel::MprisService;
using arvel::programName;
using arvel::test::PrivateBus;

namespace {

const QString kService = u"org.mpris.MediaPlayer2.arvel"_s;
const QString kPath = u"/org/mpris/MediaPlayer2"_s;
// An interface name, though it is also the start of kService: kRoot and kPlayer go where a call
// names its interface, kService where it names its destination.
const QString kRoot = u"org.mpris.MediaPlayer2"_s;
const QString kPlayer = u"org.mpris.MediaPlayer2.Player"_s;
const QString kProperties = u"org.freedesktop.DBus.Properties"_s;

// A player whose commands are only counted.
class FakePlayer : public MprisPlayer {
public:
    Status status() const override { return status_; }
    Track track() const override { return track_; }
    double volume() const override { return volume_; }
    // Stores the number unlimited, so when a Set of 3.0 ends up here as 1.0, it was the service
    // that held it to the range.
    void setVolume(double volume) override { volume_ = volume; }
    // The comma runs two steps in order: the log entry is added, then the status changes.
    void play() override { log << u"play"_s, status_ = Status::Playing; }
    // Pausing ends in Stopped just as stop() does; the log entry is what tells the two apart.
    void pause() override { log << u"pause"_s, status_ = Status::Stopped; }
    void stop() override { log << u"stop"_s, status_ = Status::Stopped; }
    void next() override { log << u"next"_s; }
    void previous() override { log << u"previous"_s; }
    void raise() override { log << u"raise"_s; }
    void quit() override { log << u"quit"_s; }
    // The address becomes part of the entry, so one comparison of the log checks both the command
    // and its argument.
    void openUri(const QString &uri) override { log << u"open "_s + uri; }

    // Public, so that a test can set the state without leaving a log entry. The service is not
    // told of such a change; a test that wants it announced calls update().
    Status status_ = Status::Stopped;
    Track track_;
    // Also the value that tests expect before a Set and after a refused one.
    double volume_ = 0.5;
    QStringList log;
};

} // namespace

// QtTest runs the private slots in the order declared, initTestCase() first and cleanupTestCase()
// last, with init() and cleanup() around every row. A slot ending in _data is not a test but fills
// the table for the slot of the same name.
class MprisTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void rootProperties();
    void metadataBeforeAndAfterAPlay();
    void commands_data();
    void commands();
    void propertiesAsTheStandardAsks();
    void volumeBothWays_data();
    void volumeBothWays();
    void opensWhatItSaysItTakes();
    void changesAreAnnouncedOnce();
    void secondServiceCannotTakeTheName();
    void nameHeldAlreadyByTheSameConnection();
    void noBusChangesNothing();

private:
    QVariant property(const QString &interface, const QString &name);

    PrivateBus *bus_ = nullptr;
    // QDBusConnection has no default constructor, so both members must be given a name here;
    // initTestCase() then assigns the connected ones.
    QDBusConnection server_{QString()};
    QDBusConnection client_{QString()};
    FakePlayer *player_ = nullptr;
    MprisService *service_ = nullptr;
};

void MprisTest::initTestCase()
{
    bus_ = new PrivateBus;
    // Without an address there is nothing to connect to. QFAIL returns from this slot, and a
    // failed initTestCase() keeps the test functions from running.
    if (bus_->address().isEmpty())
        QFAIL("dbus-daemon is missing; the test command installs it");
    // The last argument is the key in QtDBus's table for this process. Two different keys give two
    // separate connections to the same address; one key used twice would give the same connection
    // again. cleanupTestCase() must use these same keys.
    server_ = QDBusConnection::connectToBus(bus_->address(), u"server"_s);
    client_ = QDBusConnection::connectToBus(bus_->address(), u"client"_s);
    QVERIFY(server_.isConnected());
    QVERIFY(client_.isConnected());
}

void MprisTest::cleanupTestCase()
{
    // This takes the names out of QtDBus's table; server_ and client_ still refer to the
    // connections, which close when the last reference goes.
    QDBusConnection::disconnectFromBus(u"server"_s);
    QDBusConnection::disconnectFromBus(u"client"_s);
    delete bus_;
}

void MprisTest::init()
{
    player_ = new FakePlayer;
    // These texts come back in the tests: the program name as Identity, the second as DesktopEntry
    // and the icon address as mpris:artUrl.
    service_ = new MprisService(*player_, programName(), u"test.Arvel"_s, u"file:///icon.png"_s);
    QVERIFY(service_->registerOn(server_, kService));
}

void MprisTest::cleanup()
{
    // The service goes before the player it reads from. It must not outlive its row either, since
    // the next init() registers a new one under the same name on the same connection.
    delete service_;
    delete player_;
}

// Reads one property with a fresh Get across the bus, so nothing is cached between calls. An error
// reply gives an invalid QVariant, which converts to 0, false or an empty string.
QVariant MprisTest::property(const QString &interface, const QString &name)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kProperties, u"Get"_s);
    call << interface << name;
    // BlockWithGui waits in an event loop. A plain Block would stop this thread, which must also
    // run the service, and the call would wait until it timed out.
    const QDBusMessage reply = client_.call(call, QDBus::BlockWithGui);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return {};
    // Get wraps its value in a D-Bus variant, which is taken off here. Simple types and string
    // lists arrive ready to use; a map such as Metadata is still a QDBusArgument and needs
    // qdbus_cast.
    return reply.arguments().value(0).value<QDBusVariant>().variant();
}

void MprisTest::rootProperties()
{
    QCOMPARE(property(kRoot, u"Identity"_s).toString(), programName());
    QCOMPARE(property(kRoot, u"DesktopEntry"_s).toString(), u"test.Arvel"_s);
    QCOMPARE(property(kRoot, u"CanQuit"_s).toBool(), true);
    QCOMPARE(property(kRoot, u"CanRaise"_s).toBool(), true);
    QCOMPARE(property(kRoot, u"HasTrackList"_s).toBool(), false);
    QCOMPARE(property(kPlayer, u"CanSeek"_s).toBool(), false);
    QCOMPARE(property(kPlayer, u"Rate"_s).toDouble(), 1.0);
    QCOMPARE(property(kPlayer, u"PlaybackStatus"_s).toString(), u"Stopped"_s);
}

void MprisTest::metadataBeforeAndAfterAPlay()
{
    // Asks anew at each use, so it sees a changed track_ with no update() in between.
    auto metadata = [&] {
        return qdbus_cast<QVariantMap>(property(kPlayer, u"Metadata"_s).value<QDBusArgument>());
    };
    // With no track the id is the standard's NoTrack path, and the title is left out of the map,
    // not sent empty.
    QCOMPARE(metadata().value(u"mpris:trackid"_s).value<QDBusObjectPath>().path(),
             u"/org/mpris/MediaPlayer2/TrackList/NoTrack"_s);
    QVERIFY(!metadata().contains(u"xesam:title"_s));

    // In order, these fields come out as xesam:title, xesam:artist, xesam:album and xesam:url. The
    // artist is a list of one, as the standard has it.
    player_->track_ = {u"Песня"_s, u"Станция"_s, u"Россия"_s, u"http://127.0.0.1/a"_s};
    const QVariantMap map = metadata();
    QCOMPARE(map.value(u"xesam:title"_s).toString(), u"Песня"_s);
    QCOMPARE(map.value(u"xesam:artist"_s).toStringList(), QStringList{u"Станция"_s});
    QCOMPARE(map.value(u"xesam:album"_s).toString(), u"Россия"_s);
    QCOMPARE(map.value(u"xesam:url"_s).toString(), u"http://127.0.0.1/a"_s);
    QCOMPARE(map.value(u"mpris:artUrl"_s).toString(), u"file:///icon.png"_s);
    const QString id = map.value(u"mpris:trackid"_s).value<QDBusObjectPath>().path();
    QVERIFY(id.startsWith(u"/org/mpris/MediaPlayer2/station/"_s));

    // The title alone changes and the id must stay, so the id cannot be derived from the title.
    player_->track_.title = u"Другая песня"_s;
    QCOMPARE(metadata().value(u"mpris:trackid"_s).value<QDBusObjectPath>().path(), id);
}

void MprisTest::commands_data()
{
    QTest::addColumn<QString>("interface");
    QTest::addColumn<QString>("method");
    QTest::addColumn<bool>("playing"); // before the call
    QTest::addColumn<QString>("done");

    QTest::newRow("Play") << kPlayer << u"Play"_s << false << u"play"_s;
    QTest::newRow("Pause") << kPlayer << u"Pause"_s << true << u"pause"_s;
    QTest::newRow("Stop") << kPlayer << u"Stop"_s << true << u"stop"_s;
    // PlayPause needs two rows, since what it does depends on the status: play when stopped, pause
    // when playing.
    QTest::newRow("PlayPause while stopped") << kPlayer << u"PlayPause"_s << false << u"play"_s;
    QTest::newRow("PlayPause while playing") << kPlayer << u"PlayPause"_s << true << u"pause"_s;
    QTest::newRow("Next") << kPlayer << u"Next"_s << false << u"next"_s;
    QTest::newRow("Previous") << kPlayer << u"Previous"_s << false << u"previous"_s;
    QTest::newRow("Raise") << kRoot << u"Raise"_s << false << u"raise"_s;
    QTest::newRow("Quit") << kRoot << u"Quit"_s << false << u"quit"_s;
}

void MprisTest::commands()
{
    QFETCH(QString, interface);
    QFETCH(QString, method);
    QFETCH(bool, playing);
    QFETCH(QString, done);

    // Set directly, not through play(), which would put an entry of its own in the log.
    player_->status_ = playing ? MprisPlayer::Status::Playing : MprisPlayer::Status::Stopped;
    service_->update();
    const QDBusMessage reply = client_.call(
        QDBusMessage::createMethodCall(kService, kPath, interface, method), QDBus::BlockWithGui);
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    // The log is read without waiting, so the player must have been called before the reply was
    // sent. Comparing the whole list also shows that nothing else was called: PlayPause while
    // playing leaves just "pause".
    QCOMPARE(player_->log, QStringList{done});
}

// The program answers org.freedesktop.DBus.Properties itself (to see what a
// Set really sent): Get, GetAll and Set's errors as QtDBus would give them,
// and the interface listed once.
void MprisTest::propertiesAsTheStandardAsks()
{
    QDBusMessage introspect = QDBusMessage::createMethodCall(
        kService, kPath, u"org.freedesktop.DBus.Introspectable"_s, u"Introspect"_s);
    const QString xml =
        client_.call(introspect, QDBus::BlockWithGui).arguments().value(0).toString();
    QCOMPARE(xml.count(u"<interface name=\"org.freedesktop.DBus.Properties\">"_s), 1);
    QVERIFY(xml.contains(u"<property name=\"Volume\" type=\"d\" access=\"readwrite\"/>"_s));

    QDBusMessage getAll = QDBusMessage::createMethodCall(kService, kPath, kProperties, u"GetAll"_s);
    getAll << kPlayer;
    const QDBusMessage all = client_.call(getAll, QDBus::BlockWithGui);
    QCOMPARE(all.type(), QDBusMessage::ReplyMessage);
    // GetAll returns the map itself as its argument, with no variant around it, so it is cast
    // straight away.
    const QVariantMap map = qdbus_cast<QVariantMap>(all.arguments().value(0));
    QCOMPARE(map.value(u"Volume"_s).toDouble(), 0.5);
    QCOMPARE(map.value(u"PlaybackStatus"_s).toString(), u"Stopped"_s);
    QCOMPARE(map.value(u"CanGoNext"_s).toBool(), true);

    struct Refused {
        QString method;
        QVariantList arguments;
        QString error;
    };
    // An unknown interface gives different errors: UnknownProperty from Get, UnknownInterface from
    // GetAll. The values for Set are wrapped in QDBusVariant because its third argument must
    // travel as a variant; a bare 2.0 would go out as a double and give the call another
    // signature.
    const Refused refused[] = {
        {u"Get"_s, {kPlayer, u"Loudness"_s}, u"org.freedesktop.DBus.Error.UnknownProperty"_s},
        {u"Get"_s,
         {u"org.example.None"_s, u"Volume"_s},
         u"org.freedesktop.DBus.Error.UnknownProperty"_s},
        {u"GetAll"_s, {u"org.example.None"_s}, u"org.freedesktop.DBus.Error.UnknownInterface"_s},
        {u"Set"_s,
         {kPlayer, u"Rate"_s, QVariant::fromValue(QDBusVariant(2.0))},
         u"org.freedesktop.DBus.Error.PropertyReadOnly"_s},
        {u"Set"_s,
         {kRoot, u"Identity"_s, QVariant::fromValue(QDBusVariant(u"x"_s))},
         u"org.freedesktop.DBus.Error.PropertyReadOnly"_s},
    };
    for (const Refused &call : refused) {
        QDBusMessage message =
            QDBusMessage::createMethodCall(kService, kPath, kProperties, call.method);
        message.setArguments(call.arguments);
        const QDBusMessage reply = client_.call(message, QDBus::BlockWithGui);
        QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
        QCOMPARE(reply.errorName(), call.error);
    }
    // The refused Set of 2.0 must have left the rate as it was.
    QCOMPARE(property(kPlayer, u"Rate"_s).toDouble(), 1.0);
}

// A number is taken, held to 0..1; anything else is refused and changes nothing.
void MprisTest::volumeBothWays_data()
{
    // Marks a row that must be refused. No accepted row can be negative, since even -0.5 is held
    // to 0.0, so the sign is enough to tell them apart.
    constexpr double kRefused = -1;
    QTest::addColumn<QVariant>("sent");
    QTest::addColumn<double>("volume");
    QTest::newRow("a quarter") << QVariant(0.25) << 0.25;
    QTest::newRow("silent") << QVariant(0.0) << 0.0;
    QTest::newRow("full") << QVariant(1.0) << 1.0;
    QTest::newRow("above full") << QVariant(3.0) << 1.0;
    QTest::newRow("below silent") << QVariant(-0.5) << 0.0;
    QTest::newRow("infinity") << QVariant(std::numeric_limits<double>::infinity()) << 1.0;
    QTest::newRow("minus infinity") << QVariant(-std::numeric_limits<double>::infinity()) << 0.0;
    // Integer types count as numbers, but the string "0.3" and true below do not, although
    // QVariant could convert both to a double. The type sent decides, not whether it converts.
    QTest::newRow("an integer 1") << QVariant(1) << 1.0;
    QTest::newRow("a byte 0") << QVariant::fromValue(uchar(0)) << 0.0;
    // NaN compares false with both bounds, so merely limiting to 0..1 would not catch it;
    // infinity, in contrast, has a nearest bound and is accepted.
    QTest::newRow("NaN") << QVariant(std::numeric_limits<double>::quiet_NaN()) << kRefused;
    QTest::newRow("a number as a string") << QVariant(u"0.3"_s) << kRefused;
    QTest::newRow("a word") << QVariant(u"loud"_s) << kRefused;
    QTest::newRow("true") << QVariant(true) << kRefused;
    QTest::newRow("a list") << QVariant(QStringList{u"0.3"_s}) << kRefused;
}

void MprisTest::opensWhatItSaysItTakes()
{
    const QStringList schemes = property(kRoot, u"SupportedUriSchemes"_s).toStringList();
    // Checks that these are among the schemes; the list may hold more.
    for (const QString &scheme : {u"http"_s, u"https"_s, u"mms"_s, u"file"_s})
        QVERIFY2(schemes.contains(scheme), qPrintable(scheme));
    QVERIFY(!schemes.contains(u"javascript"_s));
    const QStringList types = property(kRoot, u"SupportedMimeTypes"_s).toStringList();
    for (const QString &type :
         {u"audio/x-scpls"_s, u"audio/x-mpegurl"_s, u"application/xspf+xml"_s})
        QVERIFY2(types.contains(type), qPrintable(type));

    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kPlayer, u"OpenUri"_s);
    call << u"http://127.0.0.1:8000/radio.pls"_s;
    QCOMPARE(client_.call(call, QDBus::BlockWithGui).type(), QDBusMessage::ReplyMessage);
    QCOMPARE(player_->log, QStringList{u"open http://127.0.0.1:8000/radio.pls"_s});
}

void MprisTest::volumeBothWays()
{
    QFETCH(QVariant, sent);
    QFETCH(double, volume);
    const bool refused = volume < 0;
    // Shows that the row starts from a new player, not from the volume the row before it left.
    QCOMPARE(property(kPlayer, u"Volume"_s).toDouble(), 0.5);
    QDBusMessage set = QDBusMessage::createMethodCall(kService, kPath, kProperties, u"Set"_s);
    set << kPlayer << u"Volume"_s << QVariant::fromValue(QDBusVariant(sent));
    const QDBusMessage reply = client_.call(set, QDBus::BlockWithGui);
    QCOMPARE(reply.type(), refused ? QDBusMessage::ErrorMessage : QDBusMessage::ReplyMessage);
    if (refused)
        QCOMPARE(reply.errorName(), u"org.freedesktop.DBus.Error.InvalidArgs"_s);
    // Checked at both ends: what the player was given and what a client reads back. For 3.0 both
    // are 1.0; for "loud" both stay 0.5.
    QCOMPARE(player_->volume_, refused ? 0.5 : volume);
    QCOMPARE(property(kPlayer, u"Volume"_s).toDouble(), refused ? 0.5 : volume);
}

// A receiver of PropertiesChanged; QtDBus needs a slot to connect to.
class ChangeLog : public QObject {
    Q_OBJECT
public:
    QList<QVariantMap> changes;
public slots:
    // The signal is shared by all interfaces of the object, so its first argument is used to keep
    // the Player's changes. The third, the names of invalidated properties, is not recorded.
    void changed(const QString &interface, const QVariantMap &props, const QStringList &)
    {
        if (interface == u"org.mpris.MediaPlayer2.Player"_s)
            changes << props;
    }
};

void MprisTest::changesAreAnnouncedOnce()
{
    ChangeLog log;
    // Must come before the first update(), or its signal would be missed. SLOT is matched as text
    // at run time, so it has to agree with the signature of changed().
    QVERIFY(client_.connect(kService, kPath, kProperties, u"PropertiesChanged"_s, &log,
                            SLOT(changed(QString, QVariantMap, QStringList))));

    // Four updates, three signals: status and track together in the first, none for the repeat,
    // then the title, then the volume.
    player_->status_ = MprisPlayer::Status::Playing;
    player_->track_ = {u"Станция"_s, u"Станция"_s, u"Россия"_s, u"http://127.0.0.1/a"_s};
    service_->update();
    service_->update(); // nothing new: no second signal
    player_->track_.title = u"Песня"_s;
    service_->update();
    player_->volume_ = 0.75;
    service_->update();

    // Signals arrive through the event loop some time after update() returns, so this keeps the
    // loop running until three are there or the wait ends.
    QTRY_COMPARE(log.changes.size(), 3);
    QCOMPARE(log.changes[0].value(u"PlaybackStatus"_s).toString(), u"Playing"_s);
    QVERIFY(log.changes[0].contains(u"Metadata"_s));
    const QVariantMap title =
        qdbus_cast<QVariantMap>(log.changes[1].value(u"Metadata"_s).value<QDBusArgument>());
    QCOMPARE(title.value(u"xesam:title"_s).toString(), u"Песня"_s);
    // The exact list of keys: a change of volume must not send the status or the metadata again.
    QCOMPARE(log.changes[2].keys(), QStringList{u"Volume"_s});
    QCOMPARE(log.changes[2].value(u"Volume"_s).toDouble(), 0.75);
}

void MprisTest::secondServiceCannotTakeTheName()
{
    FakePlayer other;
    MprisService second(other, u"x"_s, u"x"_s, QString());
    // A connection of its own is needed here: on server_, which already holds the name,
    // registering would count as joining it, as the next test shows.
    QDBusConnection otherConnection = QDBusConnection::connectToBus(bus_->address(), u"other"_s);
    QVERIFY(!second.registerOn(otherConnection, kService));
    QVERIFY(!second.isRegistered());
    QDBusConnection::disconnectFromBus(u"other"_s);
}

// The single instance takes the name first; the object then joins it.
void MprisTest::nameHeldAlreadyByTheSameConnection()
{
    // Not kService, which the service made by init() holds on another connection.
    const QString name = u"org.mpris.MediaPlayer2.arvel.early"_s;
    QDBusConnection early = QDBusConnection::connectToBus(bus_->address(), u"early"_s);
    QVERIFY(early.registerService(name));
    FakePlayer other;
    {
        // The inner block ends the service while its connection and its player still exist.
        MprisService joined(other, u"x"_s, u"x"_s, QString());
        QVERIFY(joined.registerOn(early, name));
        QDBusMessage call = QDBusMessage::createMethodCall(name, kPath, kProperties, u"Get"_s);
        call << kRoot << u"Identity"_s;
        const QDBusMessage reply = client_.call(call, QDBus::BlockWithGui);
        // The answer "x" comes from the joined object, so a name taken before the object existed
        // does lead to it.
        QCOMPARE(reply.arguments().value(0).value<QDBusVariant>().variant().toString(), u"x"_s);
    }
    QDBusConnection::disconnectFromBus(u"early"_s);
}

void MprisTest::noBusChangesNothing()
{
    FakePlayer other;
    MprisService lonely(other, u"x"_s, u"x"_s, QString());
    // A QDBusConnection made from a name that was never connected is valid to pass around but not
    // connected, so registering must report failure.
    QVERIFY(!lonely.registerOn(QDBusConnection(u"no such bus"_s), kService));
    lonely.update(); // must not crash or send anything
    QVERIFY(other.log.isEmpty());
}

// Runs the tests under a QCoreApplication: the event loop that the bus calls need, without a
// display.
QTEST_GUILESS_MAIN(MprisTest)
#include "test_mpris.moc"
