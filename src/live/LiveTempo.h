#pragma once

#include "Quantizer.h"
#include "base/TapTempo.h"

#include <cstdint>

// The tempo live play runs on without a song: typed into the BPM box,
// tapped (T), or taken from outside (MIDI clock, Link). It keeps the beat's
// phase as well as its pace, so that quantized pads land on the beats the
// user tapped.
constexpr double kMinLiveBpm = 20;
constexpr double kMaxLiveBpm = 999;
constexpr double kDefaultLiveBpm = 120;

class LiveTempo
{
public:
    explicit LiveTempo(double bpm = kDefaultLiveBpm);

    // A tap at `us` falls on a beat; the first tap of a count starts a bar
    // (a performer counts in on the one). From the second tap on the tempo
    // is the taps'. True when the tempo changed.
    bool Tap(std::int64_t us);
    // A tempo typed or taken from outside: the beats go on from where they
    // are at `us`, at the new pace. Clamped to kMinLiveBpm..kMaxLiveBpm.
    void SetBpm(double bpm, std::int64_t us);
    // Beat `beat` falls at `us` (a MIDI clock's Start, Link's phase).
    void Align(std::int64_t us, double beat);

    double Bpm() const { return m_bpm; }
    BeatGrid Grid() const { return BeatGrid::Steady(m_bpm, m_refUs, m_refBeat); }

private:
    TapTempo m_taps;
    int m_tapBeat = 0;
    double m_bpm;
    std::int64_t m_refUs = 0;
    double m_refBeat = 0;
};
