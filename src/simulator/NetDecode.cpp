#include "NetDecode.h"

#include <algorithm>
#include <cstring>

namespace {

unsigned U16(const std::uint8_t *at)
{
    return static_cast<unsigned>(at[0]) << 8 | at[1];
}

std::uint32_t U32(const std::uint8_t *at)
{
    return static_cast<std::uint32_t>(U16(at)) << 16 | U16(at + 2);
}

NetDecoded Bad(const QString &why)
{
    NetDecoded d;
    d.kind = NetPacketKind::Bad;
    d.why = why;
    return d;
}

NetDecoded Ignored(const QString &why)
{
    NetDecoded d;
    d.kind = NetPacketKind::Ignored;
    d.why = why;
    return d;
}

NetDecoded Frame(const LinePattern &line)
{
    NetDecoded d;
    d.kind = NetPacketKind::Frame;
    d.line = line;
    return d;
}

// An ACN PDU's flags (0x7: length, vector, header and data all present)
// and its length, which runs to the end of the packet.
bool PduFits(const std::uint8_t *packet, std::size_t at, std::size_t size)
{
    const unsigned field = U16(packet + at);
    return (field >> 12) == 0x7 && (field & 0x0fff) == size - at;
}

} // namespace

LinePattern LineFromChannels(const std::uint8_t *channels, std::size_t count)
{
    LinePattern line{};
    for (std::size_t dot = 0; dot < line.size() && 3 * dot < count; ++dot) {
        const std::size_t at = 3 * dot;
        bool lit = channels[at] != 0;
        if (at + 1 < count)
            lit = lit || channels[at + 1] != 0;
        if (at + 2 < count)
            lit = lit || channels[at + 2] != 0;
        line[dot] = lit ? 1 : 0;
    }
    return line;
}

NetDecoded DecodeDdp(const std::uint8_t *p, std::size_t size, std::array<std::uint8_t, 300> *screen)
{
    if (size < 10)
        return Bad(QStringLiteral("%1 bytes: shorter than a DDP header").arg(size));
    const unsigned flags = p[0];
    if ((flags >> 6) != 1)
        return Bad(QStringLiteral("DDP version %1, not 1").arg(flags >> 6));
    if (flags & 0x06)   // query or reply: about the display, not for it
        return Ignored(QStringLiteral("a DDP query or reply"));
    const std::size_t header = (flags & 0x10) ? 14 : 10;   // with a time code
    if (size < header)
        return Bad(QStringLiteral("%1 bytes: shorter than a DDP header with a time code").arg(size));
    const unsigned destination = p[3];
    if (destination != 1 && destination != 255)
        return Ignored(QStringLiteral("DDP to destination %1, not the display").arg(destination));
    const unsigned type = p[2];
    if (type != 0x0b && type != 0)
        return Bad(QStringLiteral("DDP data type 0x%1, not RGB of 8 bits").arg(type, 2, 16, QLatin1Char('0')));
    const std::uint32_t offset = U32(p + 4);
    const std::size_t length = U16(p + 8);
    if (length != size - header)
        return Bad(QStringLiteral("DDP length %1, but %2 bytes of data").arg(length).arg(size - header));
    // Data past the display's 300 bytes is for LEDs it does not have.
    if (offset < screen->size()) {
        const std::size_t fits = std::min<std::size_t>(length, screen->size() - offset);
        std::memcpy(screen->data() + offset, p + header, fits);
    }
    if (!(flags & 0x01)) {
        NetDecoded partial;
        partial.kind = NetPacketKind::Partial;
        return partial;
    }
    return Frame(LineFromChannels(screen->data(), screen->size()));
}

NetDecoded DecodeE131(const std::uint8_t *p, std::size_t size, int universe)
{
    if (size < 126)
        return Bad(QStringLiteral("%1 bytes: shorter than an E1.31 data packet").arg(size));
    if (U16(p) != 0x0010 || U16(p + 2) != 0 || std::memcmp(p + 4, "ASC-E1.17\0\0\0", 12) != 0)
        return Bad(QStringLiteral("no ACN packet identifier"));
    const std::uint32_t rootVector = U32(p + 18);
    if (rootVector == 0x00000008)
        return Ignored(QStringLiteral("an E1.31 synchronisation or discovery packet"));
    if (rootVector != 0x00000004)
        return Bad(QStringLiteral("root vector 0x%1").arg(rootVector, 8, 16, QLatin1Char('0')));
    if (!PduFits(p, 16, size) || !PduFits(p, 38, size) || !PduFits(p, 115, size))
        return Bad(QStringLiteral("a layer's length does not match the packet's %1 bytes").arg(size));
    if (U32(p + 40) != 0x00000002)
        return Bad(QStringLiteral("framing vector 0x%1").arg(U32(p + 40), 8, 16, QLatin1Char('0')));
    const unsigned options = p[112];
    if (options & 0x80)
        return Ignored(QStringLiteral("preview data"));
    if (options & 0x40)
        return Ignored(QStringLiteral("the source ended its stream"));
    const int to = static_cast<int>(U16(p + 113));
    if (to != universe)
        return Ignored(QStringLiteral("universe %1").arg(to));
    if (p[117] != 0x02 || p[118] != 0xa1 || U16(p + 119) != 0 || U16(p + 121) != 1)
        return Bad(QStringLiteral("not a DMP set-property message from address 0 by 1"));
    const std::size_t values = U16(p + 123);
    if (values < 1 || values != size - 125)
        return Bad(QStringLiteral("%1 property values, but %2 bytes of them").arg(values).arg(size - 125));
    if (p[125] != 0)
        return Ignored(QStringLiteral("start code 0x%1").arg(p[125], 2, 16, QLatin1Char('0')));
    return Frame(LineFromChannels(p + 126, values - 1));
}

NetDecoded DecodeArtDmx(const std::uint8_t *p, std::size_t size, int universe)
{
    if (size < 10 || std::memcmp(p, "Art-Net\0", 8) != 0)
        return Bad(QStringLiteral("no Art-Net identifier"));
    const unsigned opcode = p[8] | static_cast<unsigned>(p[9]) << 8;
    if (opcode != 0x5000)
        return Ignored(QStringLiteral("Art-Net opcode 0x%1").arg(opcode, 4, 16, QLatin1Char('0')));
    if (size < 18)
        return Bad(QStringLiteral("%1 bytes: shorter than an ArtDmx header").arg(size));
    if (U16(p + 10) < 14)
        return Bad(QStringLiteral("Art-Net protocol %1, older than 14").arg(U16(p + 10)));
    const int to = (p[15] & 0x7f) << 8 | p[14];
    if (to != universe)
        return Ignored(QStringLiteral("universe %1").arg(to));
    const std::size_t length = U16(p + 16);
    if (length < 1 || length > 512 || length > size - 18)
        return Bad(QStringLiteral("ArtDmx length %1, with %2 bytes of data").arg(length).arg(size - 18));
    return Frame(LineFromChannels(p + 18, length));
}
