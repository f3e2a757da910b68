/*
 * Starts a virtual X server and times the first real frame drawn on it. VirtualDisplay spawns Xvfb
 * and learns its display name from a pipe; FirstFrameWatch connects to a display by name, asks to
 * hear of every window made on the root, and runs Watch on its own thread. Watch puts a Damage
 * object on each new window and records in firstFrame_ the time of the first damage of at least 64
 * by 64 pixels that holds three or more colours. The destructor sets stop_, joins that thread,
 * then disconnects, so the connection outlives every use by Watch.
 */
#include "bench/first_frame.h"

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

extern char **environ;

namespace bench {

VirtualDisplay::~VirtualDisplay()
{
    // Only a spawned server is ended, and waiting reaps it so no process is left behind.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
}

// The server writes its number to the descriptor it is given once it takes
// connections.
bool VirtualDisplay::Start()
{
    int pipe[2];
    if (::pipe(pipe) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The pipe's write end becomes descriptor 3 in the server, the one named by "-displayfd 3";
    // its error output is dropped.
    posix_spawn_file_actions_adddup2(&actions, pipe[1], 3);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> arguments = {"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"};
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const bool spawned = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    std::string number;
    char c = 0;
    // Reads up to the newline: "1\n" gives the name ":1".
    while (spawned && ::read(pipe[0], &c, 1) == 1 && c != '\n')
        number += c;
    ::close(pipe[0]);
    // An empty number means the server ended before it took connections.
    if (!spawned || number.empty())
        return false;
    name_ = ":" + number;
    return true;
}

struct FirstFrameWatch::Connection {
    xcb_connection_t *xcb = nullptr;
    xcb_window_t root = 0;
    uint8_t firstEvent = 0;
};

FirstFrameWatch::~FirstFrameWatch()
{
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    if (connection_) {
        xcb_disconnect(connection_->xcb);
        delete connection_;
    }
}

bool FirstFrameWatch::Start(const std::string &display)
{
    connection_ = new Connection;
    int screenNumber = 0;
    connection_->xcb = xcb_connect(display.c_str(), &screenNumber);
    // On failure connection_ stays allocated; the destructor disconnects and deletes it.
    if (xcb_connection_has_error(connection_->xcb))
        return false;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_->xcb));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem)
        return false;
    connection_->root = screens.data->root;
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(connection_->xcb, &xcb_damage_id);
    if (!extension || !extension->present)
        return false;
    connection_->firstEvent = extension->first_event;
    // The version must be asked before the extension is used.
    std::free(xcb_damage_query_version_reply(connection_->xcb, xcb_damage_query_version(connection_->xcb, 1, 1), nullptr));
    // What is drawn into a window is not the root's damage: each window made
    // on the root is watched from its making, before it can be drawn.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_->xcb, connection_->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection_->xcb);
    // The thread starts only after the event mask is flushed, so windows made from now on are
    // seen.
    thread_ = std::thread([this] { Watch(); });
    return true;
}

void FirstFrameWatch::Watch()
{
    xcb_connection_t *xcb = connection_->xcb;
    pollfd fd {xcb_get_file_descriptor(xcb), POLLIN, 0};
    while (!stop_ && !xcb_connection_has_error(xcb)) {
        ::poll(&fd, 1, 20);
        while (xcb_generic_event_t *event = xcb_poll_for_event(xcb)) {
            // Taken before any image is fetched, so the fetch's round trip is not counted.
            const Clock::rep seen = Clock::now().time_since_epoch().count();
            // The high bit only marks an event sent by another client, so it is masked off.
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_CREATE_NOTIFY) {
                xcb_damage_create(xcb, xcb_generate_id(xcb), reinterpret_cast<xcb_create_notify_event_t *>(event)->window,
                                  XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
                xcb_flush(xcb);
            } else if (type == connection_->firstEvent + XCB_DAMAGE_NOTIFY && firstFrame_ == 0) {
                const auto *damage = reinterpret_cast<xcb_damage_notify_event_t *>(event);
                const xcb_rectangle_t area = damage->area;
                if (area.width >= 64 && area.height >= 64) {
                    xcb_get_image_reply_t *image = xcb_get_image_reply(
                        xcb,
                        xcb_get_image(xcb, XCB_IMAGE_FORMAT_Z_PIXMAP, damage->drawable, area.x, area.y, area.width,
                                      area.height, ~0u),
                        nullptr);
                    if (image) {
                        std::set<uint32_t> colours;
                        const uint8_t *data = xcb_get_image_data(image);
                        const int bytes = xcb_get_image_data_length(image);
                        // Reads 4-byte pixels without their top byte and stops at three colours: a
                        // window cleared to one background colour counts one and is not yet a
                        // frame, while drawn text adds more.
                        for (int i = 0; i + 4 <= bytes && colours.size() < 3; i += 4) {
                            uint32_t pixel = 0;
                            std::memcpy(&pixel, data + i, 4);
                            colours.insert(pixel & 0xffffff);
                        }
                        if (colours.size() >= 3)
                            firstFrame_ = seen;
                        std::free(image);
                    }
                }
            }
            // Every event is freed, handled or not.
            std::free(event);
        }
    }
}

} // namespace bench
