#include "SerialOutput.h"

#include "LinkCapacity.h"
#include "base/Protocol.h"

#include <QTime>

SerialOutput::SerialOutput()
{
    connect(&m_watch, &LinkWatch::Present, this, &SerialOutput::Reconnect);
    connect(&m_watch, &LinkWatch::GaveUp, this, [this] {
        emit GaveUp(QStringLiteral("Projector link still lost: stopped looking for %1 at %2; Connect tries again")
                        .arg(m_link.device, QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))));
    });
}

SerialOutput::~SerialOutput()
{
    Close();
}

void SerialOutput::Close()
{
    // The user takes over from any wait for a lost link.
    m_watch.Cancel();
    const bool drained = m_writer && m_writer->Finish(PackLineFrame(LinePattern{}));
    m_writer.reset();
    if (drained)
        m_port.CloseDrained();
    else
        m_port.Close();
}

void SerialOutput::Opened()
{
    m_writer = std::make_unique<LinkWriter>(m_port);
    m_noteFps = -1;
    m_skippedSaid = 0;
    m_passedBy = 0;
}

bool SerialOutput::Connect(const QString &port, const QString &baud, QString *said)
{
    m_watch.Cancel();
    const LinkTarget target = m_ports.Target(port, baud);
    // A COM number with no device behind it never reaches the system.
    const OpenResult code = target.device.isEmpty() ? OpenResult::DeviceFailed : m_port.Open(target.device, baud);
    if (code != OpenResult::Opened) {
        *said = m_ports.OpenFailure(target, code, m_port.LastError());
        return false;
    }
    m_link = target;
    Opened();
    *said = PortLookup::Connected(target);
    return true;
}

std::int64_t SerialOutput::LeadUs() const
{
    std::int64_t leadNs = 0;
    if (m_writer && m_port.Baud() > 0)
        leadNs = kLineFrameSize * 10'000'000'000LL / m_port.Baud() + m_writer->BusyNs();
    return std::int64_t(m_delayMs) * 1000 + leadNs / 1000;
}

void SerialOutput::Tick()
{
    // The projector hears from us on every tick while connected.
    if (!m_writer || CheckLoss())
        return;
    m_writer->SendTick();
    NoteSkipped();
}

int SerialOutput::SendLineFrame(const LinePattern &pattern)
{
    if (!m_port.IsOpen())
        return 0;
    if (CheckLoss())
        return 1;
    m_writer->SendFrame(PackLineFrame(pattern));
    return 0;
}

// Ticks come every 10 ms: a box here would pile up. The port is closed as
// Disconnect closes it (with no dark frame: nothing goes out any more), so
// the window never claims a link that is gone.
bool SerialOutput::CheckLoss()
{
    if (!m_writer)
        return false;
    const LinkWriter::Loss loss = m_writer->Lost();
    if (loss == LinkWriter::Loss::None)
        return false;
    m_writer.reset();
    m_port.Close();
    const QString what = loss == LinkWriter::Loss::Gone ? QStringLiteral("went away") : QStringLiteral("stopped taking bytes");
    // A restarted virtual projector is found by its COM name.
    m_watch.Begin(m_link, [this](const QString &port) { return m_ports.Target(port, QString()).device; });
    emit Lost(QStringLiteral("Projector link lost: %1 %2 at %3")
                  .arg(m_link.device, what, QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))));
    return true;
}

void SerialOutput::Reconnect(const QString &path)
{
    LinkTarget target = m_watch.Lost();
    target.device = path;
    // Still being set up (udev, permissions) or taken: try at the next look.
    if (m_port.Open(path, target.baud) != OpenResult::Opened)
        return;
    m_watch.Cancel();
    m_link = target;
    Opened();
    emit Back(target.baud, QStringLiteral("Projector link back: %1 reconnected at %2")
                               .arg(path, QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))));
}

void SerialOutput::DiscardQueued()
{
    if (m_writer)
        m_writer->Discard();
}

void SerialOutput::NoteCapacity(int fps)
{
    m_noteFps = fps;
    m_skippedSaid = 0;
    m_passedBy = 0;
    m_sinceNote.start();
    if (m_writer)
        m_writer->ResetSkipped();
    unsigned baud = 0;
    if (!m_port.IsOpen() || !ParseBaudText(m_link.baud, &baud))
        return;
    const QString note = CapacityNote(baud, fps);
    if (!note.isEmpty())
        emit CapacityNoted(note);
}

void SerialOutput::PassedBy(std::uint64_t frames)
{
    m_passedBy += frames;
}

void SerialOutput::NoteSkipped()
{
    const std::uint64_t skipped = m_writer->Skipped() + m_passedBy;
    // Twice a second at most: the count runs on with every other frame.
    if (skipped == m_skippedSaid || (m_sinceNote.isValid() && m_sinceNote.elapsed() < 500))
        return;
    m_skippedSaid = skipped;
    m_sinceNote.start();
    unsigned baud = 0;
    if (ParseBaudText(m_link.baud, &baud))
        emit SkippedCounted(CapacityNote(baud, m_noteFps, skipped));
}
