/*
 * Lets the test server break one connection from outside the HTTP library on Linux. It finds the
 * socket by scanning this process's descriptors in /proc/self/fd for a loopback connection with
 * the given ports. It then ends the connection by putting /dev/null over the descriptor with dup2,
 * optionally after setting a zero linger so the close resets. WaitUntilDelivered polls the
 * kernel's send queue so written bytes reach the peer before such a drop.
 */
#include "tests/server/connection_control.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <string>
#include <thread>

namespace testserver {

namespace {

int PortOf(const sockaddr_in &address)
{
    return ntohs(address.sin_port);
}

bool IsLoopback(const sockaddr_in &address)
{
    return address.sin_family == AF_INET && (ntohl(address.sin_addr.s_addr) >> 24) == 127;
}

bool IsConnection(int fd, int local_port, int remote_port)
{
    sockaddr_in local{};
    sockaddr_in peer{};
    socklen_t local_size = sizeof local;
    socklen_t peer_size = sizeof peer;
    // Descriptors that are not connected sockets fail one of these calls and are skipped.
    if (getsockname(fd, reinterpret_cast<sockaddr *>(&local), &local_size) != 0
        || getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &peer_size) != 0)
        return false;
    return IsLoopback(local) && IsLoopback(peer) && PortOf(local) == local_port && PortOf(peer) == remote_port;
}

} // namespace

int FindConnectionSocket(int local_port, int remote_port)
{
    std::error_code error;
    // With the error_code overload, an unreadable /proc leaves the loop empty and the result is -1
    // instead of an exception.
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        const std::string name = entry.path().filename().string();
        int fd = -1;
        const auto [end, failure] = std::from_chars(name.data(), name.data() + name.size(), fd);
        // Only names that are wholly a number are taken as descriptors.
        if (failure == std::errc() && end == name.data() + name.size() && IsConnection(fd, local_port, remote_port))
            return fd;
    }
    return -1;
}

bool DropConnection(int socket, bool reset)
{
    if (socket < 0)
        return false;
    if (reset) {
        // Linger on with a zero timeout makes the final close reset the connection instead of
        // closing it in order.
        const linger hard{1, 0};
        setsockopt(socket, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    }
    const int placeholder = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (placeholder < 0)
        return false;
    // dup2 closes the socket's last descriptor, which sends the FIN or RST.
    const bool done = dup2(placeholder, socket) == socket;
    close(placeholder);
    return done;
}

void WaitUntilDelivered(int socket, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int unacknowledged = 0;
    // SIOCOUTQ reports bytes not yet acknowledged. The wait also stops if the ioctl fails or the
    // deadline passes.
    while (ioctl(socket, SIOCOUTQ, &unacknowledged) == 0 && unacknowledged > 0
           && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace testserver
