// UdpSender and UdpReceiver on Winsock.

#include "UdpSocket.h"

#include "OutputAddress.h"
#include "SocketApi.h"

#include <cstring>
#include <mutex>

void StartSockets()
{
    static std::once_flag started;
    std::call_once(started, [] {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    });
}

int LastSocketErrorCode()
{
    return WSAGetLastError();
}

QString SocketErrorText(int code)
{
    wchar_t *text = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                            | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t *>(&text), 0,
                                        nullptr);
    QString message = length ? QString::fromWCharArray(text, static_cast<int>(length)).trimmed()
                             : QStringLiteral("error %1").arg(code);
    if (text)
        LocalFree(text);
    if (message.endsWith(u'.'))
        message.chop(1);
    return message;
}

namespace {

SOCKET Sock(std::intptr_t socket)
{
    return static_cast<SOCKET>(socket);
}

bool IsUnreachable(int code)
{
    // WSAECONNRESET / WSAECONNREFUSED: an ICMP "port unreachable" came back
    // for an earlier datagram; the others: no route, or no answer.
    return code == WSAECONNRESET || code == WSAECONNREFUSED || code == WSAEHOSTUNREACH || code == WSAENETUNREACH
        || code == WSAEHOSTDOWN || code == WSAENETDOWN;
}

bool IsDropped(int code)
{
    return code == WSAEWOULDBLOCK || code == WSAENOBUFS || code == WSAEINTR;
}

SOCKET OpenUdp(int family)
{
    StartSockets();
    // Not inherited by programs started from this one.
    const SOCKET s = WSASocketW(family, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET)
        return s;
    u_long nonBlocking = 1;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    return s;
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
    const SOCKET s = OpenUdp(to.IsIpv6() ? AF_INET6 : AF_INET);
    if (s == INVALID_SOCKET) {
        *error = LastSocketError();
        return UdpResult::Failed;
    }
    // A broadcast address (Art-Net's 2.255.255.255, a LAN's x.x.x.255) is
    // one the user may well type.
    const BOOL broadcast = TRUE;
    setsockopt(s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char *>(&broadcast), sizeof broadcast);
    if (!multicastInterface.isEmpty() && !to.IsIpv6()) {
        std::array<std::uint8_t, 4> iface{};
        in_addr address{};
        if (!ParseIpv4(multicastInterface, &iface)) {
            *error = QStringLiteral("\"%1\" is not an IPv4 address").arg(multicastInterface);
            closesocket(s);
            return UdpResult::Failed;
        }
        std::memcpy(&address, iface.data(), 4);
        if (setsockopt(s, IPPROTO_IP, IP_MULTICAST_IF, reinterpret_cast<const char *>(&address), sizeof address) != 0) {
            *error = LastSocketError();
            closesocket(s);
            return UdpResult::Failed;
        }
    }
    if (connect(s, static_cast<const sockaddr *>(to.Data()), to.Length()) != 0) {
        const int code = WSAGetLastError();
        *error = SocketErrorText(code);
        closesocket(s);
        return IsUnreachable(code) ? UdpResult::Unreachable : UdpResult::Failed;
    }
    m_socket = static_cast<std::intptr_t>(s);
    return UdpResult::Sent;
}

UdpResult UdpSender::Send(const void *data, std::size_t size, QString *error)
{
    if (m_socket == kNoSocket) {
        *error = QStringLiteral("the socket is closed");
        return UdpResult::Failed;
    }
    const int n = send(Sock(m_socket), static_cast<const char *>(data), static_cast<int>(size), 0);
    if (n == static_cast<int>(size)) {
        // Windows reports an ICMP "port unreachable" to the next receive,
        // not the next send: look for one without waiting.
        char none[1];
        if (recv(Sock(m_socket), none, sizeof none, 0) == SOCKET_ERROR) {
            const int code = WSAGetLastError();
            if (IsUnreachable(code)) {
                *error = SocketErrorText(code);
                return UdpResult::Unreachable;
            }
        }
        return UdpResult::Sent;
    }
    const int code = n == SOCKET_ERROR ? WSAGetLastError() : WSAEMSGSIZE;
    *error = SocketErrorText(code);
    if (IsDropped(code))
        return UdpResult::Dropped;
    return IsUnreachable(code) ? UdpResult::Unreachable : UdpResult::Failed;
}

void UdpSender::Close()
{
    if (m_socket != kNoSocket)
        closesocket(Sock(m_socket));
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
    const SOCKET s = OpenUdp(at.IsIpv6() ? AF_INET6 : AF_INET);
    if (s == INVALID_SOCKET) {
        *error = LastSocketError();
        return false;
    }
    const int buffer = 1 << 20;
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char *>(&buffer), sizeof buffer);
    if (bind(s, static_cast<const sockaddr *>(at.Data()), at.Length()) != 0) {
        *error = LastSocketError();
        closesocket(s);
        return false;
    }
    sockaddr_storage bound{};
    int length = sizeof bound;
    getsockname(s, reinterpret_cast<sockaddr *>(&bound), &length);
    m_port = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6 *>(&bound)->sin6_port
                                               : reinterpret_cast<const sockaddr_in *>(&bound)->sin_port);
    m_socket = static_cast<std::intptr_t>(s);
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
    if (setsockopt(Sock(m_socket), IPPROTO_IP, IP_ADD_MEMBERSHIP, reinterpret_cast<const char *>(&request),
                   sizeof request) != 0) {
        *error = LastSocketError();
        return false;
    }
    return true;
}

bool UdpReceiver::Wait(int timeoutMs)
{
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(Sock(m_socket), &readable);
    timeval timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    return select(0, &readable, nullptr, nullptr, &timeout) > 0;
}

int UdpReceiver::Receive(void *buffer, std::size_t capacity)
{
    if (m_socket == kNoSocket)
        return -1;
    const int n = recv(Sock(m_socket), static_cast<char *>(buffer), static_cast<int>(capacity), 0);
    if (n != SOCKET_ERROR)
        return n;
    // Winsock cuts an oversized datagram without saying by how much.
    return WSAGetLastError() == WSAEMSGSIZE ? static_cast<int>(capacity) + 1 : -1;
}

void UdpReceiver::Close()
{
    if (m_socket != kNoSocket)
        closesocket(Sock(m_socket));
    m_socket = kNoSocket;
    m_port = 0;
}
