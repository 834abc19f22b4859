#include "LinkSession.h"

#include <ableton/Link.hpp>

#include <QMetaObject>

#include <chrono>

namespace {

std::chrono::microseconds Micros(std::int64_t us)
{
    return std::chrono::microseconds(us);
}

} // namespace

LinkSession::LinkSession(double bpm, QObject *parent) : QObject(parent), m_link(std::make_unique<ableton::Link>(bpm))
{
    // Link calls back on a thread of its own; the signals come out on this
    // object's. A call queued while the object goes is dropped with it.
    m_link->setTempoCallback([this](double tempo) {
        QMetaObject::invokeMethod(this, [this, tempo] { emit TempoChanged(tempo); }, Qt::QueuedConnection);
    });
    m_link->setNumPeersCallback([this](std::size_t peers) {
        const int count = static_cast<int>(peers);
        QMetaObject::invokeMethod(this, [this, count] { emit PeersChanged(count); }, Qt::QueuedConnection);
    });
}

LinkSession::~LinkSession()
{
    // Link's threads end here, before the object they call back into.
    m_link.reset();
}

void LinkSession::SetEnabled(bool on)
{
    m_link->enable(on);
}

bool LinkSession::IsEnabled() const
{
    return m_link->isEnabled();
}

int LinkSession::Peers() const
{
    return static_cast<int>(m_link->numPeers());
}

double LinkSession::Tempo() const
{
    return m_link->captureAppSessionState().tempo();
}

void LinkSession::SetTempo(double bpm)
{
    auto state = m_link->captureAppSessionState();
    state.setTempo(bpm, m_link->clock().micros());
    m_link->commitAppSessionState(state);
}

double LinkSession::BeatAt(std::int64_t us, double quantum) const
{
    return m_link->captureAppSessionState().beatAtTime(Micros(us), quantum);
}

double LinkSession::PhaseAt(std::int64_t us, double quantum) const
{
    return m_link->captureAppSessionState().phaseAtTime(Micros(us), quantum);
}

std::int64_t LinkSession::TimeAtBeat(double beat, double quantum) const
{
    return m_link->captureAppSessionState().timeAtBeat(beat, quantum).count();
}

BeatGrid LinkSession::Grid(std::int64_t us, int beatsPerBar) const
{
    const auto state = m_link->captureAppSessionState();
    const double quantum = std::max(1, beatsPerBar);
    return BeatGrid::Steady(state.tempo(), us, state.beatAtTime(Micros(us), quantum));
}

std::int64_t LinkSession::NowUs() const
{
    return m_link->clock().micros().count();
}
