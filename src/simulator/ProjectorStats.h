#pragma once

#include "base/LinePattern.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

// What the projector received, kept for the window and the report. Times are
// milliseconds on one monotonic clock, as the caller stamps them.
class ProjectorStats
{
public:
    static constexpr double kSilentMs = 50;       // no tick for this long: a projector blanks its laser
    static constexpr double kRateWindowMs = 1000;
    static constexpr double kIntervalWindowMs = 5000;
    static constexpr int kTraceRows = 256;

    // keepFrames: remember every frame (for the report), not just the trace.
    explicit ProjectorStats(bool keepFrames = false);

    void AddBytes(std::size_t count, double atMs);
    void AddTick(double atMs);
    void AddFrame(const LinePattern &cells, double atMs);
    void AddBadByte() { ++m_badBytes; }
    void AddMalformedFrame() { ++m_malformedFrames; }

    std::uint64_t Bytes() const { return m_bytes; }
    std::uint64_t Ticks() const { return m_ticks; }
    std::uint64_t Frames() const { return m_frames; }
    std::uint64_t BadBytes() const { return m_badBytes; }
    std::uint64_t MalformedFrames() const { return m_malformedFrames; }
    // -1 before the first byte.
    double FirstByteMs() const { return m_firstByteMs; }
    double LastByteMs() const { return m_lastByteMs; }

    // Frames and ticks that came in the second before `nowMs`.
    double FramesPerSecond(double nowMs) const;
    double TicksPerSecond(double nowMs) const;
    struct Intervals
    {
        double p50 = 0;
        double p99 = 0;
        int count = 0;   // intervals measured
    };
    // Time between frames over the last five seconds.
    Intervals FrameIntervals(double nowMs) const;
    // No tick came for kSilentMs (or none ever came).
    bool Silent(double nowMs) const;

    // The latest frames, oldest first; the last one is what the beam shows.
    const std::deque<LinePattern> &Trace() const { return m_trace; }
    struct KeptFrame
    {
        double atMs;
        LinePattern cells;
    };
    const std::vector<KeptFrame> &KeptFrames() const { return m_kept; }

private:
    static int CountSince(const std::deque<double> &times, double sinceMs);

    bool m_keepFrames;
    std::uint64_t m_bytes = 0;
    std::uint64_t m_ticks = 0;
    std::uint64_t m_frames = 0;
    std::uint64_t m_badBytes = 0;
    std::uint64_t m_malformedFrames = 0;
    double m_firstByteMs = -1;
    double m_lastByteMs = -1;
    double m_lastTickMs = -1;
    std::deque<double> m_tickTimes;
    std::deque<double> m_frameTimes;
    std::deque<LinePattern> m_trace;
    std::vector<KeptFrame> m_kept;
};
