#pragma once

#include <cstdint>
#include <vector>

// What steps a show follows: frames a second, or the song's beat marks.
enum class StepMode { Fps, Beats };

// How the steps of a show on beats divide the marks: `steps` steps to every
// `beats` marks, each interval between two marks divided evenly (so they
// follow a song whose tempo changes): 1 to 8 steps a beat, or one step every
// two beats.
struct BeatDivision
{
    int steps = 1;
    int beats = 1;
    bool operator==(const BeatDivision &other) const { return steps == other.steps && beats == other.beats; }
};

// When the steps of a show are due, in microseconds of the show's clock
// (the steady clock from the show's start, or the song position plus the
// offset).
//
// Fps: step n (1, 2, ...) is due at start + n x 1 s / FPS, each worked out
// from n alone and rounded up to the microsecond, so the show keeps exactly
// the rate typed however long it plays (whole-millisecond steps would play 60
// FPS at 62.5). Above 1000 FPS steps are not paced: each comes as soon as the
// one before has gone. Beats: step n is the n-th beat mark at or after the
// start.
class StepSchedule
{
public:
    static constexpr int kMaxPacedFps = 1000;

    static StepSchedule Fps(std::int64_t startUs, int fps);
    // Steps at or after `untilUs` (when it is not negative) are none: the
    // last mark then only says how its beat before it is divided.
    static StepSchedule Beats(std::int64_t startUs, std::vector<std::int64_t> beatsUs, BeatDivision division = {},
                              std::int64_t untilUs = -1);

    StepMode Mode() const { return m_mode; }
    // The frames a second typed (Fps).
    int FramesPerSecond() const { return m_fps; }
    // False above 1000 FPS: no step waits for a time of its own.
    bool Paced() const { return m_mode == StepMode::Beats || m_fps <= kMaxPacedFps; }
    // When step n is due; -1 when there is no step n (before 1, past the last
    // beat). Unpaced, every step is due at the start.
    std::int64_t DueUs(std::int64_t n) const;
    // How many steps are due by `showUs` (the number of the latest).
    std::int64_t StepsDueBy(std::int64_t showUs) const;
    // Steps in all; -1 when they go on (Fps).
    std::int64_t StepCount() const;
    // The most steps a second the show asks of the link: the FPS (0 when
    // unpaced), or on beats the quickest four steps in a row.
    int PeakStepsPerSecond() const;

private:
    StepMode m_mode = StepMode::Fps;
    std::int64_t m_startUs = 0;
    int m_fps = 1;
    std::vector<std::int64_t> m_beats;   // the steps on the beats from the start on, sorted
};
