// The client side of the network fuzz targets, on the host's own sockets
// (apart from the platform's sockets layer, whose names clash with the
// host's headers). Each reply is acknowledged at once: a service that sends
// its answer in several small writes is otherwise held up by the delayed
// acknowledgement for every run.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace fuzzsupport {

std::string exchange(int port, const std::string& bytes, int limitMs) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return "";
    }
    // The answer is read whole, at its end: woken for each reply line, the
    // client would wait for the processor once per line on a busy machine.
    // A full receive buffer still wakes it.
    int lowWater = 1 << 16;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVLOWAT, &lowWater, sizeof lowWater);
    std::string got;
    size_t sent = 0;
    bool writing = true;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        if (writing && sent == bytes.size()) {
            ::shutdown(fd, SHUT_WR);
            writing = false;
        }
        if (std::chrono::steady_clock::now() > end) __builtin_trap();
        ::setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
        pollfd p{fd, static_cast<short>(POLLIN | (writing ? POLLOUT : 0)), 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        if (p.revents & POLLIN) {
            char buf[4096];
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            got.append(buf, static_cast<size_t>(n));
        } else if (writing && (p.revents & POLLOUT)) {
            ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n <= 0) {
                writing = false;  // the service stopped reading and closed
                continue;
            }
            sent += static_cast<size_t>(n);
        } else if (p.revents & (POLLHUP | POLLERR)) {
            break;
        }
    }
    ::close(fd);
    return got;
}

}  // namespace fuzzsupport
