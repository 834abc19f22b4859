#include "UdpSocket.h"

#include "OutputAddress.h"
#include "SocketApi.h"

#include <QStringList>

#include <cstring>

static_assert(sizeof(sockaddr_in6) <= 32 && sizeof(sockaddr_in) <= 32, "an endpoint holds either address");

UdpEndpoint UdpEndpoint::Ipv4(const std::array<std::uint8_t, 4> &address, std::uint16_t port)
{
    UdpEndpoint endpoint;
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = htons(port);
    std::memcpy(&in.sin_addr, address.data(), 4);
    std::memcpy(endpoint.m_storage.data(), &in, sizeof in);
    endpoint.m_length = static_cast<int>(sizeof in);
    endpoint.m_port = port;
    return endpoint;
}

UdpEndpoint UdpEndpoint::Ipv6(const std::array<std::uint8_t, 16> &address, std::uint16_t port)
{
    UdpEndpoint endpoint;
    sockaddr_in6 in6{};
    in6.sin6_family = AF_INET6;
    in6.sin6_port = htons(port);
    std::memcpy(&in6.sin6_addr, address.data(), 16);
    std::memcpy(endpoint.m_storage.data(), &in6, sizeof in6);
    endpoint.m_length = static_cast<int>(sizeof in6);
    endpoint.m_ipv6 = true;
    endpoint.m_port = port;
    return endpoint;
}

UdpEndpoint UdpEndpoint::Numeric(const QString &host, std::uint16_t port)
{
    std::array<std::uint8_t, 4> v4{};
    if (ParseIpv4(host, &v4))
        return Ipv4(v4, port);
    std::array<std::uint8_t, 16> v6{};
    if (ParseIpv6(host, &v6))
        return Ipv6(v6, port);
    return UdpEndpoint();
}

QString UdpEndpoint::ToString() const
{
    if (Empty())
        return QString();
    if (!m_ipv6) {
        sockaddr_in in{};
        std::memcpy(&in, m_storage.data(), sizeof in);
        const auto *b = reinterpret_cast<const unsigned char *>(&in.sin_addr);
        return QStringLiteral("%1.%2.%3.%4:%5").arg(b[0]).arg(b[1]).arg(b[2]).arg(b[3]).arg(m_port);
    }
    sockaddr_in6 in6{};
    std::memcpy(&in6, m_storage.data(), sizeof in6);
    const auto *b = reinterpret_cast<const unsigned char *>(&in6.sin6_addr);
    QStringList groups;
    for (int i = 0; i < 8; ++i)
        groups << QString::number(b[2 * i] << 8 | b[2 * i + 1], 16);
    // The longest run of zero groups (two or more) as "::".
    int bestAt = -1, bestLength = 1;
    for (int i = 0; i < 8;) {
        int j = i;
        while (j < 8 && groups[j] == QLatin1String("0"))
            ++j;
        if (j - i > bestLength) {
            bestAt = i;
            bestLength = j - i;
        }
        i = j == i ? i + 1 : j;
    }
    QString text;
    if (bestAt < 0) {
        text = groups.join(u':');
    } else {
        text = groups.mid(0, bestAt).join(u':') + QStringLiteral("::") + groups.mid(bestAt + bestLength).join(u':');
    }
    return QStringLiteral("[%1]:%2").arg(text).arg(m_port);
}

UdpEndpoint UdpEndpoint::Resolve(const QString &host, std::uint16_t port, QString *error)
{
    const UdpEndpoint numeric = Numeric(host, port);
    if (!numeric.Empty())
        return numeric;
    StartSockets();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_protocol = IPPROTO_UDP;
    addrinfo *found = nullptr;
    const int rc = ::getaddrinfo(host.toUtf8().constData(), nullptr, &hints, &found);
    if (rc != 0 || !found) {
#ifdef _WIN32
        *error = SocketErrorText(rc);
#else
        *error = rc == EAI_SYSTEM ? LastSocketError() : QString::fromLocal8Bit(gai_strerror(rc));
#endif
        if (found)
            ::freeaddrinfo(found);
        return UdpEndpoint();
    }
    const addrinfo *pick = nullptr;
    for (const addrinfo *a = found; a && !pick; a = a->ai_next)
        if (a->ai_family == AF_INET)
            pick = a;
    for (const addrinfo *a = found; a && !pick; a = a->ai_next)
        if (a->ai_family == AF_INET6)
            pick = a;
    UdpEndpoint endpoint;
    if (pick && pick->ai_family == AF_INET) {
        sockaddr_in in{};
        std::memcpy(&in, pick->ai_addr, sizeof in);
        std::array<std::uint8_t, 4> bytes{};
        std::memcpy(bytes.data(), &in.sin_addr, 4);
        endpoint = Ipv4(bytes, port);
    } else if (pick) {
        sockaddr_in6 in6{};
        std::memcpy(&in6, pick->ai_addr, sizeof in6);
        std::array<std::uint8_t, 16> bytes{};
        std::memcpy(bytes.data(), &in6.sin6_addr, 16);
        endpoint = Ipv6(bytes, port);
    } else {
        *error = QStringLiteral("it has no IPv4 or IPv6 address");
    }
    ::freeaddrinfo(found);
    return endpoint;
}
