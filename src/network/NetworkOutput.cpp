#include "NetworkOutput.h"

#include <QTimer>

#include <mutex>
#include <thread>

namespace {

class QtRepeatTimer : public RepeatTimer
{
public:
    QtRepeatTimer()
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Due(); });
    }
    void Start(int ms) override { m_timer.start(ms); }
    void Stop() override { m_timer.stop(); }

private:
    QTimer m_timer;
};

} // namespace

std::unique_ptr<RepeatTimer> MakeRepeatTimer()
{
    return std::make_unique<QtRepeatTimer>();
}

// Where a look-up thread leaves its answer: the output, while it lives.
struct ResolveMailbox
{
    std::mutex mutex;
    NetworkOutput *output = nullptr;
};

NetworkOutput::NetworkOutput(const OutputConfig &config, const E131Cid &cid, QObject *parent)
    : NetworkOutput(config, cid, MakeRepeatTimer(), parent)
{
}

NetworkOutput::NetworkOutput(const OutputConfig &config, const E131Cid &cid, std::unique_ptr<RepeatTimer> repeat,
                             QObject *parent)
    : QObject(parent), m_config(config), m_cid(cid), m_repeat(std::move(repeat)),
      m_mailbox(std::make_shared<ResolveMailbox>())
{
    m_mailbox->output = this;
    m_repeat->SetDue([this] { RepeatDue(); });
    m_address = ParseOutputAddress(m_config.address);
    Open();
}

NetworkOutput::~NetworkOutput()
{
    {
        std::lock_guard<std::mutex> hold(m_mailbox->mutex);
        m_mailbox->output = nullptr;
    }
    // The program quits (or the output is removed): the strip goes dark
    // rather than hold the show's last line.
    if (IsOpen())
        SendPacket(LinePattern{});
    m_repeat->Stop();
}

void NetworkOutput::SetConfig(const OutputConfig &config)
{
    if (config == m_config)
        return;
    const OutputConfig before = m_config;
    if (config.address != before.address || config.on != before.on) {
        if (IsOpen())
            SendPacket(LinePattern{});
        Close();
        m_config = config;
        m_address = ParseOutputAddress(m_config.address);
        m_said = false;
        Open();
        return;
    }
    m_config = config;
    if ((config.color != before.color || config.reverse != before.reverse) && IsOpen() && m_haveLast)
        SendPacket(m_last);
}

void NetworkOutput::SetMulticastInterface(const QString &address)
{
    if (address == m_multicastInterface)
        return;
    m_multicastInterface = address;
    if (m_address.multicast && m_sender.IsOpen()) {
        Close();
        Open();
    }
}

void NetworkOutput::Open()
{
    if (!m_config.on || !m_address.Valid())
        return;
    if (m_address.multicast) {
        OpenEndpoint(UdpEndpoint::Ipv4(E131MulticastGroup(m_address.universe), m_address.port));
        return;
    }
    const UdpEndpoint numeric = UdpEndpoint::Numeric(m_address.host, m_address.port);
    if (!numeric.Empty()) {
        OpenEndpoint(numeric);
        return;
    }
    // A name: looked up on a thread of its own, which may wait on the
    // network for seconds. Its answer comes back through the mailbox; one
    // for an earlier address is left unread.
    const unsigned generation = ++m_generation;
    std::thread([mailbox = m_mailbox, host = m_address.host, port = m_address.port, generation] {
        QString error;
        const UdpEndpoint endpoint = UdpEndpoint::Resolve(host, port, &error);
        std::lock_guard<std::mutex> hold(mailbox->mutex);
        NetworkOutput *output = mailbox->output;
        if (output)
            QMetaObject::invokeMethod(
                output, [output, generation, endpoint, error] { output->Resolved(generation, endpoint, error); },
                Qt::QueuedConnection);
    }).detach();
}

void NetworkOutput::Resolved(unsigned generation, const UdpEndpoint &endpoint, const QString &error)
{
    if (generation != m_generation || !m_config.on || m_sender.IsOpen())
        return;
    if (endpoint.Empty()) {
        SayOnce(QStringLiteral("Output %1: the host %2 was not found (%3)").arg(m_config.address, m_address.host, error));
        return;
    }
    OpenEndpoint(endpoint);
}

void NetworkOutput::OpenEndpoint(const UdpEndpoint &endpoint)
{
    QString error;
    const UdpResult opened = m_sender.Open(endpoint, &error, m_address.multicast ? m_multicastInterface : QString());
    if (!m_sender.IsOpen()) {
        SayOnce(opened == UdpResult::Unreachable
                    ? QStringLiteral("Output %1 is unreachable: %2").arg(m_config.address, error)
                    : QStringLiteral("Output %1 cannot send: %2").arg(m_config.address, error));
        return;
    }
    m_destination = endpoint;
    emit OpenChanged(true);
    // The frame that came while the host was looked up.
    if (m_haveLast)
        SendPacket(m_last);
}

void NetworkOutput::Close()
{
    ++m_generation;
    m_repeat->Stop();
    const bool wasOpen = m_sender.IsOpen();
    m_sender.Close();
    m_destination = UdpEndpoint();
    if (wasOpen)
        emit OpenChanged(false);
}

void NetworkOutput::SendFrame(const LinePattern &pattern)
{
    // Kept while off too: switched on, the output shows the show as it is.
    m_last = pattern;
    m_haveLast = true;
    if (IsOpen())
        SendPacket(pattern);
}

void NetworkOutput::SendDark()
{
    SendFrame(LinePattern{});
}

void NetworkOutput::SetRepeatInterval(int ms)
{
    m_repeatMs = std::max(1, ms);
}

void NetworkOutput::RepeatDue()
{
    if (!IsOpen() || !m_haveLast)
        return;
    ++m_repeats;
    SendPacket(m_last);
}

std::vector<std::uint8_t> NetworkOutput::Packet(const LinePattern &pattern)
{
    switch (m_address.protocol) {
    case OutputProtocol::Ddp: return DdpPacket(pattern, m_config.color, m_config.reverse);
    case OutputProtocol::E131:
        return E131Packet(pattern, m_config.color, m_config.reverse, m_address.universe, m_e131Sequence++, m_cid,
                          m_sourceName);
    case OutputProtocol::ArtNet:
        // 1 to 255: 0 would tell the node there are no sequence numbers.
        m_artNetSequence = static_cast<std::uint8_t>(m_artNetSequence == 255 ? 1 : m_artNetSequence + 1);
        return ArtDmxPacket(pattern, m_config.color, m_config.reverse, m_address.universe, m_artNetSequence);
    }
    return {};
}

void NetworkOutput::SendPacket(const LinePattern &pattern)
{
    const std::vector<std::uint8_t> packet = Packet(pattern);
    QString error;
    switch (m_sender.Send(packet.data(), packet.size(), &error)) {
    case UdpResult::Sent: ++m_sent; break;
    case UdpResult::Dropped: ++m_dropped; break;
    case UdpResult::Unreachable:
        ++m_dropped;
        SayOnce(QStringLiteral("Output %1 is unreachable: %2").arg(m_config.address, error));
        break;
    case UdpResult::Failed:
        ++m_dropped;
        SayOnce(QStringLiteral("Output %1 cannot send: %2").arg(m_config.address, error));
        break;
    }
    // Quiet from now on: the same frame again in a second.
    m_repeat->Start(m_repeatMs);
}

void NetworkOutput::SayOnce(const QString &text)
{
    if (m_said)
        return;
    m_said = true;
    emit Note(text);
}
