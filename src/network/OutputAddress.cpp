#include "OutputAddress.h"

#include <QStringList>

#include <vector>

namespace {

const QString kForms = QStringLiteral("ddp://HOST, sacn://HOST/UNIVERSE or artnet://HOST/UNIVERSE");

bool IsHostNameLabel(const QString &label)
{
    if (label.isEmpty() || label.size() > 63 || label.startsWith(u'-') || label.endsWith(u'-'))
        return false;
    for (QChar c : label) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-';
        if (!ok)
            return false;
    }
    return true;
}

bool AllDigitsAndDots(const QString &text)
{
    for (QChar c : text)
        if (!(c.isDigit() || c == u'.'))
            return false;
    return true;
}

// A whole decimal number of at most `digits` digits, no sign, no spaces.
bool ParseNumber(const QString &text, int digits, int *out)
{
    if (text.isEmpty() || text.size() > digits)
        return false;
    int value = 0;
    for (QChar c : text) {
        if (c.unicode() < '0' || c.unicode() > '9')
            return false;
        value = value * 10 + (c.unicode() - '0');
    }
    *out = value;
    return true;
}

bool ParseHex16(const QString &text, std::uint16_t *out)
{
    if (text.isEmpty() || text.size() > 4)
        return false;
    bool ok = false;
    const uint value = text.toUInt(&ok, 16);
    if (!ok)
        return false;
    for (QChar c : text)   // toUInt would take a "0x" or a sign
        if (!c.isLetterOrNumber())
            return false;
    *out = static_cast<std::uint16_t>(value);
    return true;
}

} // namespace

bool ParseIpv4(const QString &text, std::array<std::uint8_t, 4> *out)
{
    const QStringList parts = text.split(u'.');
    if (parts.size() != 4)
        return false;
    std::array<std::uint8_t, 4> bytes{};
    for (int i = 0; i < 4; ++i) {
        int value = 0;
        // No leading zeros: "010" reads as octal to some systems' parsers.
        if (!ParseNumber(parts[i], 3, &value) || value > 255 || (parts[i].size() > 1 && parts[i][0] == u'0'))
            return false;
        bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value);
    }
    *out = bytes;
    return true;
}

bool ParseIpv6(const QString &text, std::array<std::uint8_t, 16> *out)
{
    // Groups of up to four hex digits, one "::" at most standing for the
    // zero groups left out, and optionally an IPv4 address as the last 32 bits.
    std::vector<std::uint16_t> head, tail;
    QString rest = text;
    const int gap = static_cast<int>(rest.indexOf(QStringLiteral("::")));
    if (gap >= 0 && rest.indexOf(QStringLiteral("::"), gap + 1) >= 0)
        return false;
    auto groups = [](const QString &part, std::vector<std::uint16_t> *into, bool last) {
        if (part.isEmpty())
            return true;
        const QStringList fields = part.split(u':');
        for (int i = 0; i < fields.size(); ++i) {
            std::array<std::uint8_t, 4> v4{};
            if (last && i == fields.size() - 1 && fields[i].contains(u'.')) {
                if (!ParseIpv4(fields[i], &v4))
                    return false;
                into->push_back(static_cast<std::uint16_t>(v4[0] << 8 | v4[1]));
                into->push_back(static_cast<std::uint16_t>(v4[2] << 8 | v4[3]));
                continue;
            }
            std::uint16_t group = 0;
            if (!ParseHex16(fields[i], &group))
                return false;
            into->push_back(group);
        }
        return true;
    };
    if (gap >= 0) {
        if (!groups(rest.left(gap), &head, false) || !groups(rest.mid(gap + 2), &tail, true))
            return false;
        if (head.size() + tail.size() > 7)
            return false;
    } else {
        if (!groups(rest, &head, true) || head.size() != 8)
            return false;
    }
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t i = 0; i < head.size(); ++i) {
        bytes[2 * i] = static_cast<std::uint8_t>(head[i] >> 8);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(head[i]);
    }
    for (std::size_t i = 0; i < tail.size(); ++i) {
        const std::size_t at = 16 - 2 * (tail.size() - i);
        bytes[at] = static_cast<std::uint8_t>(tail[i] >> 8);
        bytes[at + 1] = static_cast<std::uint8_t>(tail[i]);
    }
    *out = bytes;
    return true;
}

QString ProtocolName(OutputProtocol protocol)
{
    switch (protocol) {
    case OutputProtocol::Ddp: return QStringLiteral("DDP");
    case OutputProtocol::E131: return QStringLiteral("E1.31");
    case OutputProtocol::ArtNet: return QStringLiteral("Art-Net");
    }
    return QString();
}

std::array<std::uint8_t, 4> E131MulticastGroup(int universe)
{
    return {239, 255, static_cast<std::uint8_t>(universe >> 8), static_cast<std::uint8_t>(universe & 0xff)};
}

OutputAddress ParseOutputAddress(const QString &typed)
{
    OutputAddress address;
    auto fail = [&address](const QString &why) {
        address.error = why;
        return address;
    };
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return fail(QStringLiteral("Type an address: %1.").arg(kForms));
    const int schemeEnd = static_cast<int>(text.indexOf(QStringLiteral("://")));
    if (schemeEnd < 0)
        return fail(QStringLiteral("No protocol: an address begins with ddp://, sacn:// or artnet://."));
    const QString scheme = text.left(schemeEnd).toLower();
    if (scheme == QLatin1String("ddp")) {
        address.protocol = OutputProtocol::Ddp;
        address.port = kDdpPort;
    } else if (scheme == QLatin1String("sacn")) {
        address.protocol = OutputProtocol::E131;
        address.port = kE131Port;
        address.universe = kE131FirstUniverse;
    } else if (scheme == QLatin1String("artnet")) {
        address.protocol = OutputProtocol::ArtNet;
        address.port = kArtNetPort;
        address.universe = 0;
    } else {
        return fail(QStringLiteral("Unknown protocol \"%1\": use ddp://, sacn:// or artnet://.").arg(text.left(schemeEnd)));
    }
    const QString name = ProtocolName(address.protocol);
    QString rest = text.mid(schemeEnd + 3);
    for (QChar c : rest)
        if (c.isSpace())
            return fail(QStringLiteral("An address has no spaces in it."));
    if (rest.contains(u'@') || rest.contains(u'?') || rest.contains(u'#'))
        return fail(QStringLiteral("An address is %1, with nothing more.").arg(kForms));

    // The universe after the first slash.
    QString universeText;
    bool hasUniverse = false;
    const int slash = static_cast<int>(rest.indexOf(u'/'));
    if (slash >= 0) {
        universeText = rest.mid(slash + 1);
        rest = rest.left(slash);
        hasUniverse = true;
    }

    // The host, then an optional port.
    QString host;
    QString portText;
    bool hasPort = false;
    if (rest.startsWith(u'[')) {
        const int close = static_cast<int>(rest.indexOf(u']'));
        if (close < 0)
            return fail(QStringLiteral("An IPv6 address in brackets needs its closing \"]\"."));
        host = rest.mid(1, close - 1);
        const QString after = rest.mid(close + 1);
        if (!after.isEmpty()) {
            if (!after.startsWith(u':'))
                return fail(QStringLiteral("After \"]\" comes a port (\":4048\") or nothing."));
            portText = after.mid(1);
            hasPort = true;
        }
        std::array<std::uint8_t, 16> v6{};
        if (!ParseIpv6(host, &v6))
            return fail(QStringLiteral("\"%1\" is not an IPv6 address.").arg(host));
    } else {
        const int colon = static_cast<int>(rest.indexOf(u':'));
        host = colon >= 0 ? rest.left(colon) : rest;
        if (colon >= 0) {
            portText = rest.mid(colon + 1);
            hasPort = true;
            if (portText.contains(u':'))
                return fail(QStringLiteral("Put an IPv6 address in brackets: %1://[%2]").arg(scheme, rest));
        }
        if (host.isEmpty())
            return fail(QStringLiteral("No host after %1://: type the controller's name or IP address.").arg(scheme));
        if (host.compare(QLatin1String("multicast"), Qt::CaseInsensitive) == 0) {
            if (address.protocol != OutputProtocol::E131)
                return fail(QStringLiteral("Only E1.31 sends to a multicast group: sacn://multicast/UNIVERSE."));
            address.multicast = true;
            host.clear();
        } else if (AllDigitsAndDots(host)) {
            std::array<std::uint8_t, 4> v4{};
            if (!ParseIpv4(host, &v4))
                return fail(QStringLiteral("\"%1\" is not an IPv4 address (four numbers from 0 to 255).").arg(host));
        } else {
            const QString bare = host.endsWith(u'.') ? host.chopped(1) : host;
            bool ok = !bare.isEmpty() && bare.size() <= 253;
            for (const QString &label : bare.split(u'.'))
                ok = ok && IsHostNameLabel(label);
            if (!ok)
                return fail(QStringLiteral("\"%1\" is not a host name: letters, digits, \"-\" and dots only.").arg(host));
        }
    }
    address.host = host;
    if (hasPort) {
        int port = 0;
        if (!ParseNumber(portText, 5, &port) || port < 1 || port > 65535)
            return fail(QStringLiteral("The port is a number from 1 to 65535."));
        address.port = static_cast<std::uint16_t>(port);
    }

    if (hasUniverse) {
        if (address.protocol == OutputProtocol::Ddp)
            return fail(QStringLiteral("DDP has no universe: ddp://HOST or ddp://HOST:PORT."));
        int universe = 0;
        const bool number = ParseNumber(universeText, 5, &universe);
        if (address.protocol == OutputProtocol::E131 && (!number || universe < kE131FirstUniverse || universe > kE131LastUniverse))
            return fail(QStringLiteral("An %1 universe is a number from %2 to %3.")
                            .arg(name).arg(kE131FirstUniverse).arg(kE131LastUniverse));
        if (address.protocol == OutputProtocol::ArtNet && (!number || universe > kArtNetLastUniverse))
            return fail(QStringLiteral("An %1 universe is a number from 0 to %2.").arg(name).arg(kArtNetLastUniverse));
        address.universe = universe;
    }
    return address;
}
