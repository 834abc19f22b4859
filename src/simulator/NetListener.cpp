#include "NetListener.h"

#include "ProjectorReport.h"

#include <QJsonArray>

#include <cmath>

NetListener::NetListener(const Options &options, std::function<double()> nowMs, QObject *parent)
    : QObject(parent), m_options(options), m_nowMs(std::move(nowMs)), m_stats(options.keepFrames)
{
}

bool NetListener::Start(QString *error)
{
    // E1.31 listens on every address, so that its universe's multicast
    // group reaches it too; the group is joined on the interface asked for.
    const bool multicast = m_options.protocol == OutputProtocol::E131;
    const QString bindTo = multicast || m_options.bindAddress.isEmpty() ? QStringLiteral("0.0.0.0") : m_options.bindAddress;
    QString why;
    if (!m_socket.Bind(bindTo, m_options.port, &why)) {
        *error = QStringLiteral("Cannot listen for %1 on %2:%3: %4")
                     .arg(ProtocolName(m_options.protocol), bindTo)
                     .arg(m_options.port)
                     .arg(why);
        return false;
    }
    if (multicast && !m_socket.JoinMulticast(E131MulticastGroup(m_options.universe), m_options.bindAddress, &why)) {
        *error = QStringLiteral("Cannot join the multicast group of E1.31 universe %1: %2").arg(m_options.universe).arg(why);
        return false;
    }
    m_readable = std::make_unique<QSocketNotifier>(static_cast<qintptr>(m_socket.Handle()), QSocketNotifier::Read);
    connect(m_readable.get(), &QSocketNotifier::activated, this, &NetListener::Drain);
    return true;
}

QString NetListener::Describe() const
{
    const QString at = m_options.protocol == OutputProtocol::E131 || m_options.bindAddress.isEmpty()
        ? QStringLiteral("0.0.0.0")
        : m_options.bindAddress;
    switch (m_options.protocol) {
    case OutputProtocol::Ddp: return QStringLiteral("DDP on %1:%2").arg(at).arg(Port());
    case OutputProtocol::E131: {
        const auto group = E131MulticastGroup(m_options.universe);
        return QStringLiteral("E1.31 universe %1 on %2:%3 and %4.%5.%6.%7")
            .arg(m_options.universe)
            .arg(at)
            .arg(Port())
            .arg(group[0])
            .arg(group[1])
            .arg(group[2])
            .arg(group[3]);
    }
    case OutputProtocol::ArtNet:
        return QStringLiteral("Art-Net universe %1 on %2:%3").arg(m_options.universe).arg(at).arg(Port());
    }
    return QString();
}

void NetListener::Drain()
{
    // Everything waiting, then back to the event loop.
    std::uint8_t packet[2048];
    for (int i = 0; i < 1000; ++i) {
        const int n = m_socket.Receive(packet, sizeof packet);
        if (n < 0)
            break;
        const double now = m_nowMs();
        if (static_cast<std::size_t>(n) > sizeof packet) {
            ++m_packets;
            ++m_bad;
            m_lastBad = QStringLiteral("%1 bytes: longer than any packet of these protocols").arg(n);
            m_lastPacketMs = now;
            continue;
        }
        Take(packet, static_cast<std::size_t>(n), now);
    }
    emit Received();
}

void NetListener::Take(const std::uint8_t *packet, std::size_t size, double nowMs)
{
    ++m_packets;
    if (m_firstPacketMs < 0)
        m_firstPacketMs = nowMs;
    m_lastPacketMs = nowMs;
    m_stats.AddBytes(size, nowMs);
    NetDecoded decoded;
    switch (m_options.protocol) {
    case OutputProtocol::Ddp: decoded = DecodeDdp(packet, size, &m_screen); break;
    case OutputProtocol::E131: decoded = DecodeE131(packet, size, m_options.universe); break;
    case OutputProtocol::ArtNet: decoded = DecodeArtDmx(packet, size, m_options.universe); break;
    }
    switch (decoded.kind) {
    case NetPacketKind::Frame: m_stats.AddFrame(decoded.line, nowMs); break;
    case NetPacketKind::Partial: break;
    case NetPacketKind::Ignored: ++m_ignored; break;
    case NetPacketKind::Bad:
        ++m_bad;
        m_lastBad = decoded.why;
        break;
    }
}

QJsonObject NetListener::ReportJson() const
{
    const double origin = m_firstPacketMs < 0 ? 0 : m_firstPacketMs;
    auto ms = [origin](double at) { return std::round((at - origin) * 1000.0) / 1000.0; };
    QJsonArray frames;
    for (const ProjectorStats::KeptFrame &f : m_stats.KeptFrames())
        frames.append(QJsonObject{{QStringLiteral("t_ms"), ms(f.atMs)}, {QStringLiteral("cells"), CellsText(f.cells)}});
    return QJsonObject{
        {QStringLiteral("protocol"), ProtocolName(m_options.protocol)},
        {QStringLiteral("port"), static_cast<int>(Port())},
        {QStringLiteral("universe"), m_options.universe},
        {QStringLiteral("packets"), static_cast<qint64>(m_packets)},
        {QStringLiteral("bad_packets"), static_cast<qint64>(m_bad)},
        {QStringLiteral("ignored_packets"), static_cast<qint64>(m_ignored)},
        {QStringLiteral("last_bad"), m_lastBad},
        {QStringLiteral("frame_count"), static_cast<qint64>(m_stats.Frames())},
        {QStringLiteral("frames"), frames},
    };
}
