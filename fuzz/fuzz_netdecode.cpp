// libFuzzer target for the virtual projector's network decoders: any bytes
// as a DDP, an E1.31 and an ArtDmx packet decode without a crash or a read
// past the packet, a packet that is no frame says why, and a line the
// bytes pick survives the program's own packets for it.

#include "network/NetPackets.h"
#include "simulator/NetDecode.h"

#include <cstdlib>

namespace {

void Check(const NetDecoded &decoded)
{
    const bool explained = !decoded.why.isEmpty();
    const bool needsReason = decoded.kind == NetPacketKind::Bad || decoded.kind == NetPacketKind::Ignored;
    if (explained != needsReason)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Copied, so that a read past the end is a read past an allocation.
    std::vector<std::uint8_t> packet(data, data + size);
    std::array<std::uint8_t, 300> screen{};
    Check(DecodeDdp(packet.data(), packet.size(), &screen));
    Check(DecodeE131(packet.data(), packet.size(), 1));
    Check(DecodeArtDmx(packet.data(), packet.size(), 0));

    // The line whose dots are the bits of the first bytes, sent as the
    // outputs send it, comes back whole.
    LinePattern line{};
    for (std::size_t dot = 0; dot < line.size() && dot / 8 < size; ++dot)
        line[dot] = (data[dot / 8] >> (dot % 8)) & 1;
    const OutputColor color = size > 13 ? (data[13] | 1u) << 16 : kDefaultOutputColor;
    const bool reverse = size > 14 && (data[14] & 1);
    LinePattern seen = line;
    if (reverse)
        std::reverse(seen.begin(), seen.end());
    const std::vector<std::uint8_t> ddp = DdpPacket(line, color, reverse);
    const std::vector<std::uint8_t> e131 = E131Packet(line, color, reverse, 1, 0, E131Cid{}, QStringLiteral("fuzz"));
    const std::vector<std::uint8_t> art = ArtDmxPacket(line, color, reverse, 0, 1);
    std::array<std::uint8_t, 300> fresh{};
    for (const NetDecoded &d : {DecodeDdp(ddp.data(), ddp.size(), &fresh), DecodeE131(e131.data(), e131.size(), 1),
                                DecodeArtDmx(art.data(), art.size(), 0)})
        if (d.kind != NetPacketKind::Frame || d.line != seen)
            std::abort();
    return 0;
}
