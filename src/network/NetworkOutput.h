#pragma once

#include "NetPackets.h"
#include "OutputAddress.h"
#include "OutputConfig.h"
#include "UdpSocket.h"
#include "base/ShowOutput.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>

// When a quiet output sends its last frame again. The program's runs on a
// QTimer; tests drive one of their own, on simulated time.
class RepeatTimer
{
public:
    virtual ~RepeatTimer() = default;
    // `Due()` runs `ms` from now (from now again when already started).
    virtual void Start(int ms) = 0;
    virtual void Stop() = 0;
    void SetDue(std::function<void()> due) { m_due = std::move(due); }

protected:
    void Due()
    {
        if (m_due)
            m_due();
    }

private:
    std::function<void()> m_due;
};

// A QTimer on the thread that makes it.
std::unique_ptr<RepeatTimer> MakeRepeatTimer();

struct ResolveMailbox;

// One LED strip controller on the network: each frame as one DDP, E1.31 or
// Art-Net packet to its address. Sends never block: a host name is looked
// up on a thread of its own (frames until then are kept, the last one goes
// out once the host is found), and a datagram the system has no room for is
// dropped. An unreachable host, or one not found, is said once per address
// (Note), and the frames go on.
//
// Controllers fall back to their own effect after a few seconds without
// packets, so the last frame is sent again once a second while nothing else
// is sent; the output goes dark when it is switched off, given another
// address, or destroyed (the program quits).
class NetworkOutput : public QObject, public ShowOutput
{
    Q_OBJECT
public:
    static constexpr int kRepeatMs = 1000;
    static constexpr const char *kSourceName = "Lumiplex";

    NetworkOutput(const OutputConfig &config, const E131Cid &cid, QObject *parent = nullptr);
    NetworkOutput(const OutputConfig &config, const E131Cid &cid, std::unique_ptr<RepeatTimer> repeat,
                  QObject *parent = nullptr);
    ~NetworkOutput() override;

    // A new address, colour, direction, delay or state. Another address or
    // switching off darkens the controller first; another colour or
    // direction sends the last frame again at once, as it now looks.
    void SetConfig(const OutputConfig &config);
    const OutputConfig &Config() const { return m_config; }
    const OutputAddress &Address() const { return m_address; }
    // Where the packets go ("192.168.1.50:4048"); empty until it is known.
    QString Destination() const { return m_destination.ToString(); }

    // As a show's output: one frame; the dark frame; nothing is queued here
    // (each frame leaves at once) so there is nothing to discard; how much
    // earlier than the projector this output wants its frames, in µs;
    // whether frames go out.
    void SendFrame(const LinePattern &pattern) override;
    void SendDark();
    void DiscardQueued() override {}
    void ShowStopped() override { SendDark(); }
    std::int64_t LeadUs() const override { return static_cast<std::int64_t>(m_config.delayMs) * 1000; }
    bool IsOpen() const override { return m_config.on && m_sender.IsOpen(); }

    void SetRepeatInterval(int ms);
    int RepeatInterval() const { return m_repeatMs; }
    // Multicast leaves by the interface with this IPv4 address (empty: the
    // system's choice).
    void SetMulticastInterface(const QString &address);
    void SetSourceName(const QString &name) { m_sourceName = name; }

    std::uint64_t PacketsSent() const { return m_sent; }
    std::uint64_t PacketsDropped() const { return m_dropped; }
    std::uint64_t Repeats() const { return m_repeats; }

signals:
    // Once per address: why its packets do not arrive, for the status bar.
    void Note(const QString &text);
    // The output began or stopped sending (a host name found, switched off).
    void OpenChanged(bool open);

private:
    void Open();
    void Close();
    void Resolved(unsigned generation, const UdpEndpoint &endpoint, const QString &error);
    void OpenEndpoint(const UdpEndpoint &endpoint);
    void SendPacket(const LinePattern &pattern);
    void RepeatDue();
    void SayOnce(const QString &text);
    std::vector<std::uint8_t> Packet(const LinePattern &pattern);

    OutputConfig m_config;
    OutputAddress m_address;
    E131Cid m_cid;
    QString m_sourceName = QString::fromLatin1(kSourceName);
    QString m_multicastInterface;
    std::unique_ptr<RepeatTimer> m_repeat;
    int m_repeatMs = kRepeatMs;
    UdpSender m_sender;
    UdpEndpoint m_destination;
    std::shared_ptr<ResolveMailbox> m_mailbox;
    unsigned m_generation = 0;
    LinePattern m_last{};
    bool m_haveLast = false;
    bool m_said = false;
    std::uint8_t m_e131Sequence = 0;
    std::uint8_t m_artNetSequence = 0;
    std::uint64_t m_sent = 0;
    std::uint64_t m_dropped = 0;
    std::uint64_t m_repeats = 0;
};
