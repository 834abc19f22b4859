#include "NetPackets.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>

namespace {

void PutU16(std::uint8_t *at, unsigned value)
{
    at[0] = static_cast<std::uint8_t>(value >> 8);
    at[1] = static_cast<std::uint8_t>(value);
}

void PutU32(std::uint8_t *at, std::uint32_t value)
{
    PutU16(at, value >> 16);
    PutU16(at + 2, value & 0xffff);
}

// ACN's PDU flags (length, vector and header all present) and the length
// of the PDU from `at` to the end of the packet.
void PutFlagsAndLength(std::uint8_t *packet, std::size_t at, std::size_t size)
{
    PutU16(packet + at, 0x7000u | static_cast<unsigned>(size - at));
}

} // namespace

void LineChannels(const LinePattern &pattern, OutputColor color, bool reverse, std::uint8_t *channels)
{
    const std::uint8_t r = static_cast<std::uint8_t>(color >> 16);
    const std::uint8_t g = static_cast<std::uint8_t>(color >> 8);
    const std::uint8_t b = static_cast<std::uint8_t>(color);
    for (int led = 0; led < kCellCount; ++led) {
        const int dot = reverse ? kCellCount - 1 - led : led;
        const bool lit = pattern[static_cast<std::size_t>(dot)] != 0;
        std::uint8_t *at = channels + 3 * led;
        at[0] = lit ? r : 0;
        at[1] = lit ? g : 0;
        at[2] = lit ? b : 0;
    }
}

std::vector<std::uint8_t> DdpPacket(const LinePattern &pattern, OutputColor color, bool reverse)
{
    std::vector<std::uint8_t> packet(kDdpPacketSize, 0);
    std::uint8_t *p = packet.data();
    p[0] = 0x40 | 0x01;   // version 1 (bits 7-6), push (bit 0)
    p[1] = 0;             // no sequence number
    p[2] = 0x0b;          // data type: RGB (bits 5-3 = 1), 8 bits per element (bits 2-0 = 3)
    p[3] = 1;             // destination: the default output device
    PutU32(p + 4, 0);     // data offset
    PutU16(p + 8, kLineChannels);
    LineChannels(pattern, color, reverse, p + kDdpHeaderSize);
    return packet;
}

std::vector<std::uint8_t> E131Packet(const LinePattern &pattern, OutputColor color, bool reverse, int universe,
                                     std::uint8_t sequence, const E131Cid &cid, const QString &sourceName)
{
    std::vector<std::uint8_t> packet(kE131PacketSize, 0);
    std::uint8_t *p = packet.data();
    // Root layer.
    PutU16(p + 0, 0x0010);   // preamble size
    PutU16(p + 2, 0x0000);   // post-amble size
    std::memcpy(p + 4, "ASC-E1.17\0\0\0", 12);
    PutFlagsAndLength(p, 16, kE131PacketSize);
    PutU32(p + 18, 0x00000004);   // VECTOR_ROOT_E131_DATA
    std::copy(cid.begin(), cid.end(), p + 22);
    // Framing layer.
    PutFlagsAndLength(p, 38, kE131PacketSize);
    PutU32(p + 40, 0x00000002);   // VECTOR_E131_DATA_PACKET
    QByteArray name = sourceName.toUtf8();
    if (name.size() >= kE131SourceNameSize) {
        int cut = kE131SourceNameSize - 1;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xc0) == 0x80)
            --cut;   // not inside a character
        name.truncate(cut);
    }
    std::memcpy(p + 44, name.constData(), static_cast<std::size_t>(name.size()));   // null-padded to 64
    p[108] = kE131Priority;
    PutU16(p + 109, 0);   // synchronisation address: none
    p[111] = sequence;
    p[112] = 0;           // options: not preview data, not terminated, not forced
    PutU16(p + 113, static_cast<unsigned>(universe));
    // DMP layer.
    PutFlagsAndLength(p, 115, kE131PacketSize);
    p[117] = 0x02;        // VECTOR_DMP_SET_PROPERTY
    p[118] = 0xa1;        // address and data type
    PutU16(p + 119, 0);   // first property address
    PutU16(p + 121, 1);   // address increment
    PutU16(p + 123, 1 + kLineChannels);   // property values: the start code and the slots
    p[125] = 0;           // DMX start code
    LineChannels(pattern, color, reverse, p + kE131HeaderSize);
    return packet;
}

std::vector<std::uint8_t> ArtDmxPacket(const LinePattern &pattern, OutputColor color, bool reverse, int universe,
                                       std::uint8_t sequence)
{
    std::vector<std::uint8_t> packet(kArtDmxPacketSize, 0);
    std::uint8_t *p = packet.data();
    std::memcpy(p, "Art-Net\0", 8);
    p[8] = 0x00;   // OpDmx 0x5000, low byte first
    p[9] = 0x50;
    PutU16(p + 10, kArtNetProtocolVersion);   // high byte first
    p[12] = sequence;
    p[13] = 0;     // physical input port
    p[14] = static_cast<std::uint8_t>(universe & 0xff);          // SubUni: sub-net and universe
    p[15] = static_cast<std::uint8_t>((universe >> 8) & 0x7f);   // Net
    PutU16(p + 16, kLineChannels);   // an even number of channels, high byte first
    LineChannels(pattern, color, reverse, p + kArtDmxHeaderSize);
    return packet;
}
