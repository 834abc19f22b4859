#pragma once

#include "base/LinePattern.h"

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>

// What the virtual projector makes of a packet from the network: the line
// the 300 channels show (a dot is lit when any of its three channels is),
// or why the packet is no frame.
enum class NetPacketKind {
    Frame,     // a whole line: shown
    Partial,   // DDP data held until a packet with the push flag
    Ignored,   // well formed, but not for this listener (another universe, a poll, preview data)
    Bad,       // not what the protocol says a packet is
};

struct NetDecoded
{
    NetPacketKind kind = NetPacketKind::Bad;
    LinePattern line{};
    QString why;   // for Ignored and Bad
};

// The lit dots of up to 300 channels (dots past the data stay dark).
LinePattern LineFromChannels(const std::uint8_t *channels, std::size_t count);

// DDP to the default display (or to all): the data lands at its offset in
// `screen` (the 300 bytes of the display, kept between packets), and a
// packet with the push flag shows the screen.
NetDecoded DecodeDdp(const std::uint8_t *packet, std::size_t size, std::array<std::uint8_t, 300> *screen);

// An E1.31 data packet for `universe`.
NetDecoded DecodeE131(const std::uint8_t *packet, std::size_t size, int universe);

// An ArtDmx packet for the 15-bit Port-Address `universe`; other Art-Net
// packets (ArtPoll, ArtSync) are ignored.
NetDecoded DecodeArtDmx(const std::uint8_t *packet, std::size_t size, int universe);
