/*
 * Reads the X display's root window over an xcb connection that the constructor opens and the
 * private Connection holds; every query first checks IsOpen and returns an empty result when the
 * display could not be reached. Each query sends one request, waits for its reply and holds it in
 * a ReplyPtr, so the reply block is freed on every return path. Capture copies the screen's pixels
 * into a QImage, MappedWindows, FocusedWindow and Size read geometry, and HasWindowManager reads a
 * root property. DifferingShare compares two pictures pixel by pixel, independent of any
 * connection.
 */
#include "tests/support/screen/root_window.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace testsupport {

namespace {

// xcb hands out replies as malloc'd blocks that must be released with free, not delete.
template <typename Reply>
struct FreeReply {
    void operator()(Reply *reply) const { std::free(reply); }
};

template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeReply<Reply>>;

} // namespace

// root stays 0 when connecting fails or the screen is not found, and IsOpen reads 0 as not open.
struct RootWindow::Connection {
    xcb_connection_t *xcb = nullptr;
    xcb_window_t root = 0;
};

RootWindow::RootWindow() : connection_(std::make_unique<Connection>())
{
    int screenNumber = 0;
    // A null display name makes xcb use DISPLAY and report that display's screen number, e.g. 1
    // for ":0.1".
    connection_->xcb = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection_->xcb))
        return;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_->xcb));
    // Steps through the setup's screen list to that number; a list that runs out leaves rem at 0
    // and root unset.
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (screens.rem)
        connection_->root = screens.data->root;
}

RootWindow::~RootWindow()
{
    if (connection_->xcb)
        xcb_disconnect(connection_->xcb);
}

bool RootWindow::IsOpen() const
{
    return connection_->xcb && !xcb_connection_has_error(connection_->xcb) && connection_->root != 0;
}

// A 24-bit screen gives 32-bit pixels in the server's byte order, which on
// the machines we run on is Qt's RGB32.
QImage RootWindow::Capture(const QRect &area) const
{
    if (!IsOpen() || area.isEmpty())
        return {};
    // The area is narrowed to the request's 16-bit fields; the plane mask of all ones asks for
    // every plane.
    const xcb_get_image_cookie_t cookie
        = xcb_get_image(connection_->xcb, XCB_IMAGE_FORMAT_Z_PIXMAP, connection_->root, int16_t(area.x()),
                        int16_t(area.y()), uint16_t(area.width()), uint16_t(area.height()), ~0u);
    const ReplyPtr<xcb_get_image_reply_t> reply(xcb_get_image_reply(connection_->xcb, cookie, nullptr));
    if (!reply || reply->depth != 24)
        return {};
    const int bytes = xcb_get_image_data_length(reply.get());
    // The rows below are read as packed runs of width*4 bytes, so a 100x50 area needs at least
    // 20000 bytes or the copy would run past the reply.
    if (bytes < area.width() * area.height() * 4)
        return {};
    QImage image(area.size(), QImage::Format_RGB32);
    const uint8_t *data = xcb_get_image_data(reply.get());
    for (int y = 0; y < area.height(); ++y)
        std::memcpy(image.scanLine(y), data + std::size_t(y) * area.width() * 4, std::size_t(area.width()) * 4);
    return image;
}

QList<QRect> RootWindow::MappedWindows() const
{
    QList<QRect> windows;
    if (!IsOpen())
        return windows;
    const ReplyPtr<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection_->xcb, xcb_query_tree(connection_->xcb, connection_->root), nullptr));
    if (!tree)
        return windows;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    // Children come in stacking order, bottom first, which the list keeps.
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        const ReplyPtr<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
            connection_->xcb, xcb_get_window_attributes(connection_->xcb, children[i]), nullptr));
        const ReplyPtr<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(connection_->xcb, xcb_get_geometry(connection_->xcb, children[i]), nullptr));
        // A child whose attributes or geometry cannot be read is skipped; geometry is relative to
        // the parent, here the root, so these are screen coordinates.
        if (attributes && geometry && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
            windows.append(QRect(geometry->x, geometry->y, geometry->width, geometry->height));
    }
    return windows;
}

QRect RootWindow::FocusedWindow() const
{
    if (!IsOpen())
        return {};
    xcb_connection_t *xcb = connection_->xcb;
    const ReplyPtr<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(xcb, xcb_get_input_focus(xcb), nullptr));
    if (!focus || focus->focus == XCB_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT
        || focus->focus == connection_->root)
        return {};
    const ReplyPtr<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(xcb, xcb_get_geometry(xcb, focus->focus), nullptr));
    // Geometry alone gives the place within the window's parent, which may be a window manager's
    // frame, so the origin is translated into root coordinates.
    const ReplyPtr<xcb_translate_coordinates_reply_t> place(xcb_translate_coordinates_reply(
        xcb, xcb_translate_coordinates(xcb, focus->focus, connection_->root, 0, 0), nullptr));
    if (!geometry || !place)
        return {};
    return QRect(place->dst_x, place->dst_y, geometry->width, geometry->height);
}

QSize RootWindow::Size() const
{
    if (!IsOpen())
        return {};
    const ReplyPtr<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(
        connection_->xcb, xcb_get_geometry(connection_->xcb, connection_->root), nullptr));
    return geometry ? QSize(geometry->width, geometry->height) : QSize();
}

bool RootWindow::HasWindowManager() const
{
    if (!IsOpen())
        return false;
    static const char kCheck[] = "_NET_SUPPORTING_WM_CHECK";
    const ReplyPtr<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        connection_->xcb, xcb_intern_atom(connection_->xcb, 1, sizeof kCheck - 1, kCheck), nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return false;
    const ReplyPtr<xcb_get_property_reply_t> property(xcb_get_property_reply(
        connection_->xcb,
        xcb_get_property(connection_->xcb, 0, connection_->root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr));
    // A manager sets the property to one window id, 32 bits, so exactly 4 bytes are expected.
    return property && xcb_get_property_value_length(property.get()) == 4;
}

double DifferingShare(const QImage &a, const QImage &b)
{
    // Also yields 1 for null pictures, which keeps the division below from dividing by zero.
    if (a.size() != b.size() || a.isNull())
        return 1;
    const QImage left = a.convertToFormat(QImage::Format_RGB32);
    const QImage right = b.convertToFormat(QImage::Format_RGB32);
    qsizetype differing = 0;
    for (int y = 0; y < left.height(); ++y) {
        const auto *l = reinterpret_cast<const QRgb *>(left.constScanLine(y));
        const auto *r = reinterpret_cast<const QRgb *>(right.constScanLine(y));
        for (int x = 0; x < left.width(); ++x)
            differing += qRgb(qRed(l[x]), qGreen(l[x]), qBlue(l[x])) != qRgb(qRed(r[x]), qGreen(r[x]), qBlue(r[x]));
    }
    // E.g. 2 differing pixels out of 100x100 give 0.0002.
    return double(differing) / (qsizetype(left.width()) * left.height());
}

} // namespace testsupport
