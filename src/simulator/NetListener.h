#pragma once

#include "NetDecode.h"
#include "ProjectorStats.h"
#include "network/OutputAddress.h"
#include "network/UdpSocket.h"

#include <QJsonObject>
#include <QObject>
#include <QSocketNotifier>

#include <array>
#include <functional>
#include <memory>

// The virtual projector as a strip controller: DDP, E1.31 or Art-Net on a
// UDP port, each packet decoded (NetDecode) and what it showed kept as the
// serial line's frames are.
class NetListener : public QObject
{
    Q_OBJECT
public:
    // Nothing for this long: a controller gives up on the sender and falls
    // back to its own effect (the beam shows it blanked).
    static constexpr double kSilentMs = 2500;

    struct Options
    {
        OutputProtocol protocol = OutputProtocol::Ddp;
        std::uint16_t port = 0;         // 0: one the system picks
        int universe = 0;               // E1.31 and Art-Net
        QString bindAddress;            // empty: every interface
        bool keepFrames = false;        // every frame, for the report
    };
    NetListener(const Options &options, std::function<double()> nowMs, QObject *parent = nullptr);

    bool Start(QString *error);
    std::uint16_t Port() const { return m_socket.Port(); }
    // "DDP on 0.0.0.0:4048", "E1.31 universe 1 on 0.0.0.0:5568 and 239.255.0.1".
    QString Describe() const;
    const Options &Settings() const { return m_options; }

    const ProjectorStats &Stats() const { return m_stats; }
    std::uint64_t Packets() const { return m_packets; }
    std::uint64_t BadPackets() const { return m_bad; }
    std::uint64_t IgnoredPackets() const { return m_ignored; }
    // Why the latest bad packet was bad.
    QString LastBad() const { return m_lastBad; }
    double LastPacketMs() const { return m_lastPacketMs; }
    bool Silent(double nowMs) const { return m_lastPacketMs < 0 || nowMs - m_lastPacketMs > kSilentMs; }
    // For the report: counts and every frame, times from the first packet.
    QJsonObject ReportJson() const;
    // Takes every packet waiting now (also done whenever one comes).
    void Drain();

signals:
    void Received();

private:
    void Take(const std::uint8_t *packet, std::size_t size, double nowMs);

    Options m_options;
    std::function<double()> m_nowMs;
    UdpReceiver m_socket;
    std::unique_ptr<QSocketNotifier> m_readable;
    std::array<std::uint8_t, 300> m_screen{};
    ProjectorStats m_stats;
    std::uint64_t m_packets = 0;
    std::uint64_t m_bad = 0;
    std::uint64_t m_ignored = 0;
    QString m_lastBad;
    double m_firstPacketMs = -1;
    double m_lastPacketMs = -1;
};
