#pragma once

#include <QString>

#include <array>
#include <cstdint>

// The protocols LED strip and pixel controllers take over the network.
enum class OutputProtocol { Ddp, E131, ArtNet };

constexpr std::uint16_t kDdpPort = 4048;
constexpr std::uint16_t kE131Port = 5568;
constexpr std::uint16_t kArtNetPort = 6454;
// E1.31 universes run from 1 to 63999; Art-Net's 15-bit Port-Address from 0.
constexpr int kE131FirstUniverse = 1;
constexpr int kE131LastUniverse = 63999;
constexpr int kArtNetLastUniverse = 32767;

// An output's address as the user types it:
//   ddp://HOST[:PORT]
//   sacn://HOST[:PORT][/UNIVERSE]     (HOST "multicast": the universe's group)
//   artnet://HOST[:PORT][/UNIVERSE]
// HOST is a name, an IPv4 address or an IPv6 address in brackets.
struct OutputAddress
{
    OutputProtocol protocol = OutputProtocol::Ddp;
    QString host;             // without brackets; empty for multicast
    bool multicast = false;   // E1.31 to the universe's multicast group
    std::uint16_t port = 0;
    int universe = 0;         // E1.31: 1..63999, Art-Net: 0..32767, DDP: 0
    QString error;            // why the text is no address; empty when it is one

    bool Valid() const { return error.isEmpty(); }
};

OutputAddress ParseOutputAddress(const QString &text);

// "DDP", "E1.31", "Art-Net".
QString ProtocolName(OutputProtocol protocol);

// The universe's multicast group, 239.255.HI.LO.
std::array<std::uint8_t, 4> E131MulticastGroup(int universe);

// Plain IPv4 and IPv6 text forms, as the system's parsers take them.
bool ParseIpv4(const QString &text, std::array<std::uint8_t, 4> *out);
bool ParseIpv6(const QString &text, std::array<std::uint8_t, 16> *out);
