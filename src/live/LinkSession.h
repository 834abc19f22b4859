#pragma once

#include "Quantizer.h"

#include <QObject>

#include <cstdint>
#include <memory>

namespace ableton {
class Link;
}

// An Ableton Link session on the local network: its tempo, and where its
// beats and bars fall. The session's tempo and phase are shared by every
// peer (other programs, other machines); this program follows them and
// sets the tempo when the user taps. Times are on Link's own clock
// (NowUs), in microseconds.
class LinkSession : public QObject
{
    Q_OBJECT

public:
    explicit LinkSession(double bpm = 120, QObject *parent = nullptr);
    ~LinkSession() override;

    // Joins (or leaves) the session. A session alone is a session of one:
    // its tempo is this program's.
    void SetEnabled(bool on);
    bool IsEnabled() const;
    // Other programs in the session.
    int Peers() const;

    double Tempo() const;
    // Sets the session's tempo for every peer, from now on.
    void SetTempo(double bpm);

    // The beat at `us` (beats counted so that whole multiples of `quantum`
    // start bars, as every peer with that quantum counts them), the phase
    // within the bar (0 up to `quantum`), and the time of a beat.
    double BeatAt(std::int64_t us, double quantum) const;
    double PhaseAt(std::int64_t us, double quantum) const;
    std::int64_t TimeAtBeat(double beat, double quantum) const;
    // Where the beats fall around `us`, for the quantizer.
    BeatGrid Grid(std::int64_t us, int beatsPerBar) const;

    // Link's clock, which the times above are on.
    std::int64_t NowUs() const;

signals:
    // From Link's thread, handed to this object's.
    void TempoChanged(double bpm);
    void PeersChanged(int peers);

private:
    std::unique_ptr<ableton::Link> m_link;
};
