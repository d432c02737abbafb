// The session bus ends and a new one starts at the same address, as when the
// session's bus is restarted: the desktop's media controls and a second
// launch reach the running program again, with nothing running while the
// bus is up.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>

#include "app/Program.h"
#include "model/settings/SettingsFixture.h"
#include "model/state/BuildSettings.h"
#include "model/state/ProgramName.h"
#include "platform/SingleInstance.h"
#include "playback/PlaybackController.h"
#include "support/PrivateBus.h"
#include "support/TestProgram.h"
#include "ui/desktop/MprisBridge.h"

using namespace Qt::StringLiterals;
using namespace arvel;
using namespace arvel::test;

namespace {

constexpr std::chrono::milliseconds kRetry(50);
constexpr int kBackMs = 10000;

const QString kPath = u"/org/mpris/MediaPlayer2"_s;
const QString kProperties = u"org.freedesktop.DBus.Properties"_s;

QDBusMessage call(const QDBusConnection &bus, const QString &path, const QString &interface,
                  const QString &method, const QVariantList &arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(mprisBusName(), path, interface, method);
    message.setArguments(arguments);
    return bus.call(message, QDBus::BlockWithGui, 2000);
}

QVariant busProperty(const QDBusConnection &bus, const QString &interface, const QString &name)
{
    const QDBusMessage reply = call(bus, kPath, kProperties, u"Get"_s, {interface, name});
    return reply.type() == QDBusMessage::ReplyMessage
               ? reply.arguments().value(0).value<QDBusVariant>().variant()
               : QVariant();
}

} // namespace

class BusReturnsTest : public QObject {
    Q_OBJECT

    QTemporaryDir runtime_;
    PrivateBus *bus_ = nullptr;
    int clients_ = 0;

    // A client of the bus as it is now, as a panel widget that started anew.
    QDBusConnection client()
    {
        return QDBusConnection::connectToBus(bus_->address(), u"client-%1"_s.arg(++clients_));
    }

    // Everything the program offers on the bus answers, and a command acts.
    void reachable(int volume)
    {
        QDBusConnection bus = client();
        QVERIFY(bus.isConnected());
        QCOMPARE(busProperty(bus, u"org.mpris.MediaPlayer2"_s, u"Identity"_s).toString(),
                 programName());
        QCOMPARE(busProperty(bus, u"org.mpris.MediaPlayer2.Player"_s, u"PlaybackStatus"_s),
                 QVariant(u"Stopped"_s));
        const QDBusMessage set = call(bus, kPath, kProperties, u"Set"_s,
                                      {u"org.mpris.MediaPlayer2.Player"_s, u"Volume"_s,
                                       QVariant::fromValue(QDBusVariant(volume / 100.0))});
        QCOMPARE(set.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(program().player().volume(), volume);
        // A second launch whose runtime folder is another one asks there.
        QCOMPARE(call(bus, u"/"_s, AppId(), u"Raise"_s).type(), QDBusMessage::ReplyMessage);
    }

private slots:
    void initTestCase()
    {
        bus_ = new PrivateBus;
        if (bus_->address().isEmpty())
            QFAIL("dbus-daemon is missing; the test command installs it");
        // Before anything reaches for the session's bus: this is the session's,
        // named as a session names it, without the one daemon's guid.
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus_->address().section(u',', 0, 0).toUtf8());
        QVERIFY(runtime_.isValid());
        QVERIFY(QFile::setPermissions(runtime_.path(),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()));
    }

    void cleanupTestCase()
    {
        endProgram();
        delete bus_;
    }

    void mediaControlsAfterTheBusRestarts()
    {
        ProgramOptions options = testOptions();
        options.busRetry = kRetry;
        startProgram(options);
        SingleInstance instance(AppId(), mprisBusName());
        QVERIFY(instance.claim());
        program().startDesktopServices(instance);
        startUpState();
        const SessionBus &watch = *program().bus();
        reachable(30);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!watch.retrying());

        // Once as a bus ends, once as one crashes.
        const struct {
            const char *how;
            bool crash;
            int volume;
        } restarts[] = {{"ended", false, 60}, {"killed", true, 45}};
        for (const auto &restart : restarts) {
            qInfo("bus %s", restart.how);
            bus_->stop(restart.crash);
            QTRY_VERIFY(watch.retrying());
            // Several tries fail while the bus is away; none of them stops the rest.
            QTest::qWait(int(4 * kRetry.count()));
            QVERIFY(watch.retrying());
            QVERIFY(bus_->start());
            QTRY_VERIFY_WITH_TIMEOUT(!watch.retrying(), kBackMs);
            reachable(restart.volume);
            if (QTest::currentTestFailed())
                return;
        }
    }
};

QTEST_MAIN(BusReturnsTest)
#include "test_busreturns.moc"
