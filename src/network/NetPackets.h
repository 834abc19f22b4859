#pragma once

#include "base/LinePattern.h"

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

// The packets that carry one line to a strip controller: the 100 dots as
// 300 channels, red, green and blue per dot, dot 0 first (dot 99 first when
// reversed, for a strip fed from its right end). A lit dot has the output's
// colour, a dark one is black.

// 0xRRGGBB.
using OutputColor = std::uint32_t;
constexpr OutputColor kDefaultOutputColor = 0xff0000;   // red, as the strip draws a lit dot
// The E1.31 sender's component identifier, a UUID.
using E131Cid = std::array<std::uint8_t, 16>;

constexpr int kLineChannels = 3 * kCellCount;
constexpr std::size_t kDdpHeaderSize = 10;
constexpr std::size_t kDdpPacketSize = kDdpHeaderSize + kLineChannels;
constexpr std::size_t kE131HeaderSize = 126;   // through the DMX start code
constexpr std::size_t kE131PacketSize = kE131HeaderSize + kLineChannels;
constexpr std::size_t kArtDmxHeaderSize = 18;
constexpr std::size_t kArtDmxPacketSize = kArtDmxHeaderSize + kLineChannels;
constexpr std::uint8_t kE131Priority = 100;
constexpr int kE131SourceNameSize = 64;
constexpr std::uint16_t kArtNetProtocolVersion = 14;

// The 300 channels of the line.
void LineChannels(const LinePattern &pattern, OutputColor color, bool reverse, std::uint8_t *channels);

// DDP: version 1 with the push flag (the frame is whole: show it), no
// sequence number, RGB 8 bits a channel, to the default display (1), from
// offset 0, 300 bytes.
std::vector<std::uint8_t> DdpPacket(const LinePattern &pattern, OutputColor color, bool reverse);

// An E1.31 data packet for `universe`: priority 100, the sequence number,
// the source name (UTF-8, cut to 63 bytes on a character's boundary), no
// synchronisation, start code 0 and the 300 slots.
std::vector<std::uint8_t> E131Packet(const LinePattern &pattern, OutputColor color, bool reverse, int universe,
                                     std::uint8_t sequence, const E131Cid &cid, const QString &sourceName);

// An ArtDmx packet for the 15-bit Port-Address `universe`: protocol 14, the
// sequence number (1 to 255; 0 would say there is none), physical port 0,
// 300 channels.
std::vector<std::uint8_t> ArtDmxPacket(const LinePattern &pattern, OutputColor color, bool reverse, int universe,
                                       std::uint8_t sequence);
