#pragma once

// A UDP socket of the test's own on loopback (127.0.0.1, a port the system
// picks, so that tests running side by side never meet), written against
// the system's sockets directly rather than the program's, so that what it
// reads is what went over the wire.

#include <QByteArray>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace lumiplex_test {

class LoopbackUdp
{
public:
    // Bound to 127.0.0.1 (or, for multicast, to every address; the group is
    // joined on the loopback interface only).
    explicit LoopbackUdp(bool anyAddress = false)
    {
#ifdef _WIN32
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
#endif
        m_socket = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(anyAddress ? INADDR_ANY : INADDR_LOOPBACK);
        at.sin_port = 0;
        if (!valid() || ::bind(m_socket, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0) {
            close();
            return;
        }
        sockaddr_in bound{};
        socklen_t length = sizeof bound;
        ::getsockname(m_socket, reinterpret_cast<sockaddr *>(&bound), &length);
        m_port = ntohs(bound.sin_port);
    }
    ~LoopbackUdp() { close(); }
    LoopbackUdp(const LoopbackUdp &) = delete;
    LoopbackUdp &operator=(const LoopbackUdp &) = delete;

    bool valid() const { return m_socket != kNone; }
    std::uint16_t port() const { return m_port; }

    bool joinOnLoopback(const std::array<std::uint8_t, 4> &group)
    {
        ip_mreq request{};
        std::memcpy(&request.imr_multiaddr, group.data(), 4);
        request.imr_interface.s_addr = htonl(INADDR_LOOPBACK);
        return ::setsockopt(m_socket, IPPROTO_IP, IP_ADD_MEMBERSHIP, reinterpret_cast<const char *>(&request),
                            sizeof request) == 0;
    }

    // The next datagram, waiting up to `ms` for it; empty when none came.
    QByteArray receive(int ms = 5000)
    {
        if (!waitReadable(ms))
            return QByteArray();
        char buffer[2048];
        const auto n = ::recv(m_socket, buffer, sizeof buffer, 0);
        return n < 0 ? QByteArray() : QByteArray(buffer, static_cast<int>(n));
    }
    // Whether a datagram comes within `ms`, without taking it.
    bool waitReadable(int ms)
    {
#ifdef _WIN32
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(m_socket, &readable);
        timeval timeout{ms / 1000, (ms % 1000) * 1000};
        return ::select(0, &readable, nullptr, nullptr, &timeout) > 0;
#else
        pollfd pfd{m_socket, POLLIN, 0};
        return ::poll(&pfd, 1, ms) > 0;
#endif
    }
    // Everything that came so far.
    std::vector<QByteArray> drain()
    {
        std::vector<QByteArray> all;
        while (waitReadable(0))
            all.push_back(receive(0));
        return all;
    }
    // One datagram from this socket to 127.0.0.1:`port`.
    bool sendTo(std::uint16_t port, const QByteArray &bytes)
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(port);
        return ::sendto(m_socket, bytes.constData(), static_cast<int>(bytes.size()), 0,
                        reinterpret_cast<const sockaddr *>(&to), sizeof to)
            == bytes.size();
    }
    // Gives the port up: nothing listens there any more.
    void close()
    {
        if (m_socket == kNone)
            return;
#ifdef _WIN32
        ::closesocket(m_socket);
#else
        ::close(m_socket);
#endif
        m_socket = kNone;
    }

private:
#ifdef _WIN32
    using Socket = SOCKET;
    static constexpr Socket kNone = INVALID_SOCKET;
#else
    using Socket = int;
    static constexpr Socket kNone = -1;
#endif
    Socket m_socket = kNone;
    std::uint16_t m_port = 0;
};

} // namespace lumiplex_test
