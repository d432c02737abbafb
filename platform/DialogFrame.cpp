/*
 * Asks the X server for the window manager's name and, where it is Openbox, marks a dialog as a
 * toolbar window. The name takes two steps: a property of the root window gives the manager's own
 * window, and that window holds the name. Whatever is lacking on the way gives an empty name, and
 * the dialog is then left as it is.
 */
#include "platform/DialogFrame.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace arvel {

namespace {

// xcb hands out replies from malloc, so they need free, not delete.
struct FreeReply {
    void operator()(void *reply) const { std::free(reply); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeReply>;

xcb_atom_t atom(xcb_connection_t *connection, const QByteArray &name)
{
    // The 1 asks only for an atom that exists already; an unknown name gives XCB_ATOM_NONE and is
    // not registered.
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(name.size()), name.constData()),
        nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The value of a window's property, empty when it has none.
QByteArray property(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t name,
                    xcb_atom_t type)
{
    // The length counts units of four bytes: 256 reads at most 1024 bytes.
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, name, type, 0, 256), nullptr));
    if (!reply || reply->type != type)
        return {};
    return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

// The name the window manager gives itself (_NET_SUPPORTING_WM_CHECK).
QByteArray windowManagerName()
{
    const auto *x11 =
        qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // Offscreen and Wayland may answer too, without an X connection.
    if (!x11 || QGuiApplication::platformName() != u"xcb")
        return {};
    xcb_connection_t *connection = x11->connection();
    if (!connection)
        return {};
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen)
        return {};
    const xcb_atom_t check = atom(connection, "_NET_SUPPORTING_WM_CHECK");
    const QByteArray child = property(connection, screen->root, check, XCB_ATOM_WINDOW);
    // Exactly one window id is expected; another size would make the copy below read too much or
    // too little.
    if (child.size() != sizeof(xcb_window_t))
        return {};
    xcb_window_t manager = 0;
    std::memcpy(&manager, child.constData(), sizeof manager);
    return property(connection, manager, atom(connection, "_NET_WM_NAME"),
                    atom(connection, "UTF8_STRING"));
}

} // namespace

bool windowManagerMinimisesEveryDialog()
{
    // The match is exact, case included, and the server is asked anew on each call.
    return windowManagerName() == "Openbox";
}

void offerNeitherMinimiseNorMaximise(QWidget *dialog)
{
    if (!windowManagerMinimisesEveryDialog())
        return;
    // The type goes with the native window: made now, before the first show.
    dialog->winId();
    dialog->setAttribute(Qt::WA_X11NetWmWindowTypeToolBar);
}

} // namespace arvel
