#pragma once

#include <cstdint>
#include <vector>

// One step of a show per frame interval, or one per beat mark.
enum class MusicStepMode { Fps, Beats };

// When the steps of a show to music are due, on the show clock: the song
// position plus the offset (how much earlier the frames go out than the
// sound). All times in microseconds of the song.
//
// Fps: step n (1, 2, ...) is due at start + n x 1000/FPS ms, each computed
// from n alone (rounded up to the microsecond), so no rounding adds up over
// a long song. Beats: step n is the n-th beat mark at or after the start.
class MusicSchedule
{
public:
    void StartFps(std::int64_t startUs, int fps);
    void StartBeats(std::int64_t startUs, const std::vector<std::int64_t> &beatsUs);

    // When step n is due; -1 when there is no step n (before 1, or past the
    // last beat).
    std::int64_t DueUs(std::int64_t n) const;
    // How many steps are due by show time `showUs` (the number of the latest).
    std::int64_t StepsDueBy(std::int64_t showUs) const;
    // Steps in all: -1 for Fps (as many as the song lasts).
    std::int64_t StepCount() const;

    MusicStepMode Mode() const { return m_mode; }

private:
    MusicStepMode m_mode = MusicStepMode::Fps;
    std::int64_t m_startUs = 0;
    int m_fps = 1;
    std::vector<std::int64_t> m_beats;   // the beats from the start on, sorted
};

// The show clock from the song position: frames go out `offsetUs` earlier
// than the sound they belong to.
inline std::int64_t ShowClockUs(std::int64_t songUs, std::int64_t offsetUs)
{
    return songUs + offsetUs;
}
