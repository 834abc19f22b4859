#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>

// Datagrams through the system's own sockets (BSD sockets on Linux,
// Winsock on Windows): Qt's network module is not in every build.

// An IPv4 or IPv6 address with its port, as the socket calls take it.
class UdpEndpoint
{
public:
    static UdpEndpoint Ipv4(const std::array<std::uint8_t, 4> &address, std::uint16_t port);
    static UdpEndpoint Ipv6(const std::array<std::uint8_t, 16> &address, std::uint16_t port);
    // A numeric address ("192.168.1.50", "::1"); an empty endpoint when the
    // text is not one.
    static UdpEndpoint Numeric(const QString &host, std::uint16_t port);
    // A host name through the system's resolver, which may wait on the
    // network for seconds: never on the window's thread. IPv4 is preferred,
    // as controllers speak it. Empty, with the reason, when there is none.
    static UdpEndpoint Resolve(const QString &host, std::uint16_t port, QString *error);

    bool Empty() const { return m_length == 0; }
    bool IsIpv6() const { return m_ipv6; }
    std::uint16_t Port() const { return m_port; }
    // "192.168.1.50:4048", "[::1]:4048".
    QString ToString() const;

    // The system's sockaddr and its length.
    const void *Data() const { return m_storage.data(); }
    int Length() const { return m_length; }

private:
    alignas(8) std::array<unsigned char, 32> m_storage{};
    int m_length = 0;
    bool m_ipv6 = false;
    std::uint16_t m_port = 0;
};

// What a send came to.
enum class UdpResult {
    Sent,
    Dropped,       // the system had no room for it just now
    Unreachable,   // no route, or the host (or nothing on its port) answered so
    Failed,
};

// A socket that sends to one address. It is connected, so that the system
// reports what comes back from that address (an ICMP "port unreachable",
// say) on the sends after it; it never blocks.
class UdpSender
{
public:
    UdpSender() = default;
    ~UdpSender();
    UdpSender(const UdpSender &) = delete;
    UdpSender &operator=(const UdpSender &) = delete;

    // `multicastInterface`: for multicast, the IPv4 address of the interface
    // the datagrams leave by (empty: the system's choice).
    UdpResult Open(const UdpEndpoint &to, QString *error, const QString &multicastInterface = QString());
    UdpResult Send(const void *data, std::size_t size, QString *error);
    void Close();
    bool IsOpen() const { return m_socket != kNoSocket; }

private:
    static constexpr std::intptr_t kNoSocket = -1;
    std::intptr_t m_socket = kNoSocket;
};

// A socket that receives datagrams on a port of its own, for the virtual
// projector, the tests and the benchmarks.
class UdpReceiver
{
public:
    UdpReceiver() = default;
    ~UdpReceiver();
    UdpReceiver(const UdpReceiver &) = delete;
    UdpReceiver &operator=(const UdpReceiver &) = delete;

    // `address`: a numeric IPv4 or IPv6 address to listen on ("0.0.0.0" for
    // every interface); port 0 takes a free one.
    bool Bind(const QString &address, std::uint16_t port, QString *error);
    // Joins an IPv4 multicast group on the interface with this address
    // (empty: the system's choice).
    bool JoinMulticast(const std::array<std::uint8_t, 4> &group, const QString &interfaceAddress, QString *error);
    std::uint16_t Port() const { return m_port; }
    // Waits up to `timeoutMs` for a datagram (0: only looks).
    bool Wait(int timeoutMs);
    // The next datagram waiting, cut to `capacity` bytes: its size, more
    // than `capacity` when it was cut; -1 when none is waiting.
    int Receive(void *buffer, std::size_t capacity);
    // The system's socket (a file descriptor, or a Winsock SOCKET), for an
    // event loop to watch.
    std::intptr_t Handle() const { return m_socket; }
    void Close();

private:
    static constexpr std::intptr_t kNoSocket = -1;
    std::intptr_t m_socket = kNoSocket;
    std::uint16_t m_port = 0;
};
