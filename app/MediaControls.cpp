/*
 * Gathers the remembered volume, the media keys and the bus object under one plain QObject. Both
 * helpers are its children, so deleting the returned object ends them, and it has to go while the
 * window and its player still exist.
 */
#include "app/MediaControls.h"

#include <QDBusConnection>

#include "app/Program.h"
#include "app/VolumeStore.h"
#include "model/state/SettingsLocation.h"
#include "ui/desktop/MprisBridge.h"
#include "ui/mainwindow/frmForma.h"

namespace arvel {

std::unique_ptr<QObject> startMediaControls(Program &program)
{
    auto controls = std::make_unique<QObject>();
    frmForma &forma = program.window();
    const SettingsLocation volumeFile = locateSettings(QString::fromLatin1(kVolumeFileName));
    new RememberedVolume(*forma.MediaPlayer1(), volumeFile.readPath, volumeFile.writePath,
                         controls.get());
    auto *bridge = new MprisBridge(forma, controls.get());
    bridge->bindMediaKeys(forma);
    const QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus the media keys stay bound.
    if (bus.isConnected())
        bridge->registerOn(bus);
    return controls;
}

} // namespace arvel
