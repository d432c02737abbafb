#pragma once

#include <QProcess>
#include <QString>

namespace arvel::test {

// A session bus of the test's own: the machine's session bus is not ours to
// use. address() is empty when dbus-daemon is not installed.
class PrivateBus {
public:
    PrivateBus()
    {
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"),
                       QStringLiteral("--print-address=1")});
        if (daemon_.waitForReadyRead(5000))
            address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        daemon_.terminate();
        daemon_.waitForFinished(3000);
    }
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    QString address() const { return address_; }

private:
    QProcess daemon_;
    QString address_;
};

} // namespace arvel::test
