/*
 * Checks how tray activation reasons become the integer messages that TrayIcon emits, and how its
 * added state and tip follow add, modify and remove. The table test calls the static messageFor()
 * with both values of the double-click flag. The two signal tests go through activate() instead
 * and read mouseMessage from a spy, so they also cover how an icon's own history decides what a
 * Trigger means.
 */
#include <QSignalSpy>
#include <QTest>

#include "platform/TrayIcon.h"

using namespace Qt::StringLiterals;
using arvel::TrayIcon;

// The enum is the type of a test data column, and QTest tells column types apart through the
// meta-type system.
Q_DECLARE_METATYPE(QSystemTrayIcon::ActivationReason)

namespace {
// A new QPixmap has undefined contents, so it is filled before the icon is made from it.
QIcon someIcon()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::red);
    return QIcon(pixmap);
}
} // namespace

class TrayIconTest : public QObject {
    Q_OBJECT

private slots:
    void messageFor_data();
    void messageFor();
    void hostWithoutDoubleClicksRestoresOnTrigger();
    void seenDoubleClickSilencesTrigger();
    void addModifyRemove();
};

void TrayIconTest::messageFor_data()
{
    QTest::addColumn<QSystemTrayIcon::ActivationReason>("reason");
    QTest::addColumn<bool>("hostReportsDoubleClicks");
    QTest::addColumn<int>("message");

    // A message of 0 in this table stands for an activation that yields no message.
    QTest::newRow("context click") << QSystemTrayIcon::Context << true << TrayIcon::kRightButtonUp;
    QTest::newRow("double-click") << QSystemTrayIcon::DoubleClick << true
                                  << TrayIcon::kLeftButtonDoubleClick;
    QTest::newRow("single click") << QSystemTrayIcon::Trigger << true << 0;
    QTest::newRow("middle click") << QSystemTrayIcon::MiddleClick << true << 0;
    QTest::newRow("unknown") << QSystemTrayIcon::Unknown << true << 0;
    QTest::newRow("notifier: context")
        << QSystemTrayIcon::Context << false << TrayIcon::kRightButtonUp;
    // The same Trigger gives 0 in the "single click" row above: it stands in for a double-click
    // only where the host reports none.
    QTest::newRow("notifier: activation")
        << QSystemTrayIcon::Trigger << false << TrayIcon::kLeftButtonDoubleClick;
    QTest::newRow("notifier: secondary") << QSystemTrayIcon::MiddleClick << false << 0;
    QTest::newRow("notifier: unknown") << QSystemTrayIcon::Unknown << false << 0;
}

void TrayIconTest::messageFor()
{
    QFETCH(QSystemTrayIcon::ActivationReason, reason);
    QFETCH(bool, hostReportsDoubleClicks);
    QFETCH(int, message);

    QCOMPARE(TrayIcon::messageFor(reason, hostReportsDoubleClicks), message);
}

void TrayIconTest::hostWithoutDoubleClicksRestoresOnTrigger()
{
    // Offscreen there is no docked icon of Qt's own, as with a notifier host.
    TrayIcon tray;
    tray.add(someIcon(), u"tip"_s);
    QSignalSpy spy(&tray, &TrayIcon::mouseMessage);
    tray.activate(QSystemTrayIcon::Trigger);
    tray.activate(QSystemTrayIcon::MiddleClick);
    tray.activate(QSystemTrayIcon::Context);
    // Three activations give two messages, because MiddleClick maps to 0 and nothing is emitted
    // for it. Context is therefore at index 1, not 2.
    QCOMPARE(spy.size(), 2);
    QCOMPARE(spy.at(0).at(0).toInt(), TrayIcon::kLeftButtonDoubleClick);
    QCOMPARE(spy.at(1).at(0).toInt(), TrayIcon::kRightButtonUp);
}

void TrayIconTest::seenDoubleClickSilencesTrigger()
{
    // A host that reported a double-click once sends Trigger for single clicks.
    TrayIcon tray;
    QSignalSpy spy(&tray, &TrayIcon::mouseMessage);
    tray.activate(QSystemTrayIcon::Trigger);
    tray.activate(QSystemTrayIcon::DoubleClick);
    tray.activate(QSystemTrayIcon::Trigger);
    tray.activate(QSystemTrayIcon::DoubleClick);
    // Four activations should leave three messages: the first Trigger counts because no
    // double-click has been seen yet, the second Trigger is dropped, and both DoubleClicks count.
    QList<int> messages;
    for (const auto &signal : spy)
        messages.append(signal.at(0).toInt());
    const int doubleClick = TrayIcon::kLeftButtonDoubleClick;
    QCOMPARE(messages, (QList<int>{doubleClick, doubleClick, doubleClick}));
}

void TrayIconTest::addModifyRemove()
{
    TrayIcon tray;
    QVERIFY(!tray.isAdded());
    tray.add(someIcon(), u"первый"_s);
    QVERIFY(tray.isAdded());
    QCOMPARE(tray.tip(), u"первый"_s);
    tray.modify(u"второй"_s);
    QCOMPARE(tray.tip(), u"второй"_s);
    tray.remove();
    QVERIFY(!tray.isAdded());
    tray.modify(u"после"_s); // as a failed modify of a removed icon: no effect, no crash
    QVERIFY(!tray.isAdded());
}

// The macro creates the application object before the tests run, which QPixmap depends on.
QTEST_MAIN(TrayIconTest)
#include "test_trayicon.moc"
