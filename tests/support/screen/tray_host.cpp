/*
 * Makes the process the system tray manager of the display for the object's lifetime. The
 * constructor opens its own xcb connection, makes a 1x1 input-only window on the screen's root,
 * and, only when nobody owns the screen's tray selection, takes that selection for the window and
 * broadcasts a MANAGER message on the root. hosting records whether the selection's owner read
 * back afterwards is that window, and IsHosting reports it. Disconnecting in the destructor ends
 * the ownership along with the window.
 */
#include "tests/support/screen/tray_host.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace testsupport {

struct TrayHost::Connection {
    xcb_connection_t *xcb = nullptr;
    xcb_window_t window = 0;
    bool hosting = false;
};

namespace {

// Creates the atom when the name is new; a missing reply gives NONE.
xcb_atom_t Atom(xcb_connection_t *xcb, const char *name)
{
    xcb_intern_atom_reply_t *reply
        = xcb_intern_atom_reply(xcb, xcb_intern_atom(xcb, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

} // namespace

// The tray's protocol: own the screen's tray selection, then tell the
// clients on the root window that a manager holds it.
TrayHost::TrayHost() : connection_(std::make_unique<Connection>())
{
    int screenNumber = 0;
    xcb_connection_t *xcb = xcb_connect(nullptr, &screenNumber);
    connection_->xcb = xcb;
    if (xcb_connection_has_error(xcb))
        return;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(xcb));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem)
        return;
    const xcb_screen_t *screen = screens.data;
    connection_->window = xcb_generate_id(xcb);
    xcb_create_window(xcb, XCB_COPY_FROM_PARENT, connection_->window, screen->root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    // The selection is per screen, e.g. "_NET_SYSTEM_TRAY_S0" for screen 0.
    const std::string selectionName = "_NET_SYSTEM_TRAY_S" + std::to_string(screenNumber);
    const xcb_atom_t selection = Atom(xcb, selectionName.c_str());
    xcb_get_selection_owner_reply_t *before
        = xcb_get_selection_owner_reply(xcb, xcb_get_selection_owner(xcb, selection), nullptr);
    const bool taken = before && before->owner != XCB_WINDOW_NONE;
    std::free(before);
    // Another tray already holds the display: the constructor stops here with hosting false.
    if (taken)
        return;
    xcb_set_selection_owner(xcb, connection_->window, selection, XCB_CURRENT_TIME);
    xcb_client_message_event_t manager {};
    manager.response_type = XCB_CLIENT_MESSAGE;
    manager.format = 32;
    manager.window = screen->root;
    manager.type = Atom(xcb, "MANAGER");
    // The message carries the timestamp, the selection and its new owner, the form clients
    // listening on the root expect from a manager.
    manager.data.data32[0] = XCB_CURRENT_TIME;
    manager.data.data32[1] = selection;
    manager.data.data32[2] = connection_->window;
    xcb_send_event(xcb, 0, screen->root, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char *>(&manager));
    // Reading the owner back waits for a reply, so the requests before it have reached the server
    // by then.
    xcb_get_selection_owner_reply_t *after
        = xcb_get_selection_owner_reply(xcb, xcb_get_selection_owner(xcb, selection), nullptr);
    connection_->hosting = after && after->owner == connection_->window;
    std::free(after);
}

TrayHost::~TrayHost()
{
    if (connection_->xcb)
        xcb_disconnect(connection_->xcb);
}

bool TrayHost::IsHosting() const
{
    return connection_->hosting;
}

} // namespace testsupport
