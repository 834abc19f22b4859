#pragma once

#include "Quantizer.h"

#include <cstdint>
#include <deque>

// The tempo of a MIDI clock: 24 pulses a beat. The pace is a straight line
// through the pulses of the last two beats, drawn again without those far
// off it, so that one late (or early) pulse moves nothing. It follows a new tempo within two beats. A pause of more than a
// second (the sender stopped its clock) starts afresh.
class MidiClockTempo
{
public:
    static constexpr int kPulsesPerBeat = 24;

    // A clock pulse at `us`.
    void Pulse(std::int64_t us);
    // Start: the next pulse is the first of beat 0 (a bar's first beat).
    // Continue keeps counting from where the clock stopped.
    void Start();
    void Reset();

    // Beats per minute; 0 until two pulses have come.
    double Bpm() const;
    // The beat of the last pulse, counted from Start (or the first pulse).
    double Beat() const { return m_count > 0 ? static_cast<double>(m_count - 1) / kPulsesPerBeat : 0; }
    std::int64_t LastPulseUs() const { return m_times.empty() ? 0 : m_times.back(); }
    // Where the beats fall, for the quantizer; not valid before the tempo is known.
    BeatGrid Grid() const { return BeatGrid::Steady(Bpm(), LastPulseUs(), Beat()); }

private:
    std::deque<std::int64_t> m_times;
    std::int64_t m_count = 0;
};
