#pragma once

#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace arvel::test {

// A session bus of the test's own, on a socket in a folder of its own and
// with no services to start: the user's session bus, and what it would
// start, are not ours to use. address() is empty when dbus-daemon is not
// installed. It can be ended and started again at the same address.
class PrivateBus {
public:
    PrivateBus()
    {
        if (!folder_.isValid())
            return;
        config_ = folder_.filePath(QStringLiteral("session.conf"));
        QFile file(config_);
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write(
            QStringLiteral("<busconfig><type>session</type>"
                           "<listen>unix:path=%1</listen><auth>EXTERNAL</auth>"
                           "<policy context=\"default\"><allow send_destination=\"*\" "
                           "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                           "</policy></busconfig>\n")
                .arg(folder_.filePath(QStringLiteral("socket")))
                .toUtf8());
        file.close();
        start();
    }
    ~PrivateBus() { stop(); }
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    QString address() const { return address_; }

    // Ends the bus, with its clean-up or as a crash does (SIGKILL).
    void stop(bool crash = false)
    {
        if (crash)
            daemon_.kill();
        else
            daemon_.terminate();
        daemon_.waitForFinished(3000);
    }
    // Starts it (again) at the same address; address() is empty when it failed.
    bool start()
    {
        address_.clear();
        // A crash leaves the socket file, which would keep the bus from listening.
        QFile::remove(folder_.filePath(QStringLiteral("socket")));
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--config-file=") + config_, QStringLiteral("--nofork"),
                       QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        if (daemon_.waitForReadyRead(5000))
            address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        return !address_.isEmpty();
    }

private:
    QTemporaryDir folder_;
    QString config_;
    QProcess daemon_;
    QString address_;
};

} // namespace arvel::test
