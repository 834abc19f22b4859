// UdpSender and UdpReceiver on BSD sockets.

#include "UdpSocket.h"

#include "OutputAddress.h"
#include "SocketApi.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

void StartSockets() {}

int LastSocketErrorCode()
{
    return errno;
}

QString SocketErrorText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

namespace {

int Fd(std::intptr_t socket)
{
    return static_cast<int>(socket);
}

bool IsUnreachable(int code)
{
    // ECONNREFUSED: an ICMP "port unreachable" came back for an earlier
    // datagram; the others: no route, or the host does not answer ARP/ND.
    return code == ECONNREFUSED || code == EHOSTUNREACH || code == ENETUNREACH || code == EHOSTDOWN
        || code == ENETDOWN;
}

bool IsDropped(int code)
{
    return code == EAGAIN || code == EWOULDBLOCK || code == ENOBUFS || code == EINTR;
}

int OpenUdp(int family)
{
    const int fd = ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_UDP);
    return fd;
}

} // namespace

UdpSender::~UdpSender()
{
    Close();
}

UdpResult UdpSender::Open(const UdpEndpoint &to, QString *error, const QString &multicastInterface)
{
    Close();
    if (to.Empty()) {
        *error = QStringLiteral("no address to send to");
        return UdpResult::Failed;
    }
    const int fd = OpenUdp(to.IsIpv6() ? AF_INET6 : AF_INET);
    if (fd < 0) {
        *error = LastSocketError();
        return UdpResult::Failed;
    }
    // A broadcast address (Art-Net's 2.255.255.255, a LAN's x.x.x.255) is
    // one the user may well type.
    const int broadcast = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &broadcast, sizeof broadcast);
    if (!multicastInterface.isEmpty() && !to.IsIpv6()) {
        std::array<std::uint8_t, 4> iface{};
        in_addr address{};
        if (!ParseIpv4(multicastInterface, &iface)) {
            *error = QStringLiteral("\"%1\" is not an IPv4 address").arg(multicastInterface);
            ::close(fd);
            return UdpResult::Failed;
        }
        std::memcpy(&address, iface.data(), 4);
        if (::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &address, sizeof address) != 0) {
            *error = LastSocketError();
            ::close(fd);
            return UdpResult::Failed;
        }
    }
    if (::connect(fd, static_cast<const sockaddr *>(to.Data()), static_cast<socklen_t>(to.Length())) != 0) {
        const int code = errno;
        *error = SocketErrorText(code);
        ::close(fd);
        return IsUnreachable(code) ? UdpResult::Unreachable : UdpResult::Failed;
    }
    m_socket = fd;
    return UdpResult::Sent;
}

UdpResult UdpSender::Send(const void *data, std::size_t size, QString *error)
{
    if (m_socket == kNoSocket) {
        *error = QStringLiteral("the socket is closed");
        return UdpResult::Failed;
    }
    const ssize_t n = ::send(Fd(m_socket), data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n == static_cast<ssize_t>(size))
        return UdpResult::Sent;
    const int code = n < 0 ? errno : EMSGSIZE;
    *error = SocketErrorText(code);
    if (IsDropped(code))
        return UdpResult::Dropped;
    return IsUnreachable(code) ? UdpResult::Unreachable : UdpResult::Failed;
}

void UdpSender::Close()
{
    if (m_socket != kNoSocket)
        ::close(Fd(m_socket));
    m_socket = kNoSocket;
}

UdpReceiver::~UdpReceiver()
{
    Close();
}

bool UdpReceiver::Bind(const QString &address, std::uint16_t port, QString *error)
{
    Close();
    const UdpEndpoint at = UdpEndpoint::Numeric(address, port);
    if (at.Empty()) {
        *error = QStringLiteral("\"%1\" is not an IP address").arg(address);
        return false;
    }
    const int fd = OpenUdp(at.IsIpv6() ? AF_INET6 : AF_INET);
    if (fd < 0) {
        *error = LastSocketError();
        return false;
    }
    // Room for bursts: a receiver that is busy for a moment loses nothing.
    const int buffer = 1 << 20;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    if (::bind(fd, static_cast<const sockaddr *>(at.Data()), static_cast<socklen_t>(at.Length())) != 0) {
        *error = LastSocketError();
        ::close(fd);
        return false;
    }
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&bound), &length);
    m_port = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6 *>(&bound)->sin6_port
                                               : reinterpret_cast<const sockaddr_in *>(&bound)->sin_port);
    m_socket = fd;
    return true;
}

bool UdpReceiver::JoinMulticast(const std::array<std::uint8_t, 4> &group, const QString &interfaceAddress,
                                QString *error)
{
    ip_mreq request{};
    std::memcpy(&request.imr_multiaddr, group.data(), 4);
    request.imr_interface.s_addr = htonl(INADDR_ANY);
    if (!interfaceAddress.isEmpty()) {
        std::array<std::uint8_t, 4> iface{};
        if (!ParseIpv4(interfaceAddress, &iface)) {
            *error = QStringLiteral("\"%1\" is not an IPv4 address").arg(interfaceAddress);
            return false;
        }
        std::memcpy(&request.imr_interface, iface.data(), 4);
    }
    if (::setsockopt(Fd(m_socket), IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request) != 0) {
        *error = LastSocketError();
        return false;
    }
    return true;
}

bool UdpReceiver::Wait(int timeoutMs)
{
    pollfd pfd{Fd(m_socket), POLLIN, 0};
    return ::poll(&pfd, 1, timeoutMs) > 0 && (pfd.revents & POLLIN);
}

int UdpReceiver::Receive(void *buffer, std::size_t capacity)
{
    if (m_socket == kNoSocket)
        return -1;
    // MSG_TRUNC: the datagram's whole size, so that an oversized one shows.
    const ssize_t n = ::recv(Fd(m_socket), buffer, capacity, MSG_DONTWAIT | MSG_TRUNC);
    return n < 0 ? -1 : static_cast<int>(n);
}

void UdpReceiver::Close()
{
    if (m_socket != kNoSocket)
        ::close(Fd(m_socket));
    m_socket = kNoSocket;
    m_port = 0;
}
