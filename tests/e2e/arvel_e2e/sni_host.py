"""A small StatusNotifierItem host, as a panel that draws exported menus is:
it owns the watcher's name on the session bus it is given, says a host is
there, and prints each item that registers. Its other verbs read an item's
properties and its exported menu, and click a menu entry, over DBusMenu.

    sni_host.py watch                       serve until ended; prints "item SERVICE"
    sni_host.py property SERVICE NAME       prints the item's property
    sni_host.py layout SERVICE              prints "ID<TAB>LABEL<TAB>ENABLED" per entry
    sni_host.py click SERVICE ID            sends the entry's "clicked" event

Run with Debian's own Python, which has the dbus and GLib bindings.
"""

import sys

import dbus
import dbus.service

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"


# Qt reads the properties through an introspected interface: they must be declared.
INTROSPECTION = f"""<node>
 <interface name="{WATCHER}">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
 </interface>
 <interface name="org.freedesktop.DBus.Properties">
  <method name="Get"><arg type="s" direction="in"/><arg type="s" direction="in"/>
   <arg type="v" direction="out"/></method>
  <method name="GetAll"><arg type="s" direction="in"/><arg type="a{{sv}}" direction="out"/></method>
 </interface>
</node>"""


class Watcher(dbus.service.Object):
    def __init__(self, bus):
        self.items = []
        self.name = dbus.service.BusName(WATCHER, bus)
        super().__init__(bus, "/StatusNotifierWatcher")

    @dbus.service.method(WATCHER, in_signature="s", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        # Qt names its item by its own unique bus name and a path, or by a service.
        name = service if service.startswith(":") or "." in service else sender
        self.items.append(str(name))
        print("item", name, flush=True)
        self.StatusNotifierItemRegistered(name)

    @dbus.service.method(WATCHER, in_signature="s")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, service):
        pass

    @dbus.service.method(dbus.INTROSPECTABLE_IFACE, out_signature="s")
    def Introspect(self):
        return INTROSPECTION

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.GetAll(interface)[name]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {"IsStatusNotifierHostRegistered": dbus.Boolean(True),
                "ProtocolVersion": dbus.Int32(0),
                "RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s")}


def entries(layout):
    """(id, properties) of every entry below the root, depth first."""
    _, _, children = layout
    for child in children:
        entry_id, properties, _ = child
        yield int(entry_id), properties
        yield from entries(child)


def main(argv):
    verb = argv[1]
    if verb == "watch":
        from dbus.mainloop.glib import DBusGMainLoop
        from gi.repository import GLib
        DBusGMainLoop(set_as_default=True)
        Watcher(dbus.SessionBus())
        print("ready", flush=True)
        GLib.MainLoop().run()
        return 0
    bus = dbus.SessionBus()
    item = bus.get_object(argv[2], "/StatusNotifierItem")
    if verb == "property":
        print(item.Get(ITEM, argv[3], dbus_interface=dbus.PROPERTIES_IFACE))
        return 0
    menu_path = item.Get(ITEM, "Menu", dbus_interface=dbus.PROPERTIES_IFACE)
    menu = bus.get_object(argv[2], menu_path)
    if verb == "layout":
        _, layout = menu.GetLayout(0, -1, dbus.Array([], signature="s"), dbus_interface=MENU)
        for entry_id, properties in entries(layout):
            if properties.get("type") == "separator":
                continue
            print(f"{entry_id}\t{properties.get('label', '')}\t{int(properties.get('enabled', True))}")
        return 0
    if verb == "click":
        menu.Event(int(argv[3]), "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0),
                   dbus_interface=MENU)
        return 0
    raise SystemExit(f"unknown verb {verb}")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
