#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class QDBusVirtualObject;
class QLocalServer;

namespace arvel {

// One running program per user and display. Where a session bus is there,
// owning the bus name decides and a second launch calls the first's Raise
// (at "/", in the interface named by the id);
// elsewhere a lock file and a local socket in the user's runtime folder do
// the same. A lock or socket left by a crash does not count.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    // id: the program's reverse-DNS id; busName: the name owned on the bus,
    // the id itself when empty.
    explicit SingleInstance(const QString &id, const QString &busName = {},
                            QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when this process is the one instance from now on; false when
    // another runs already and has been asked to show itself.
    bool claim();

    // The local socket used where there is no session bus.
    static QString socketPath(const QString &id);

signals:
    // A second launch asked this instance to show its window.
    void raiseRequested();

private:
    bool claimBusName();
    bool claimSocket();
    void answer();

    QString id_;
    QString busName_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer *server_ = nullptr;
    QDBusVirtualObject *busObject_ = nullptr;
};

} // namespace arvel
