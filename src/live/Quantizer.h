#pragma once

#include <cstdint>
#include <vector>

// When a fired pad starts: at once, or on the next step, beat or bar's
// first beat. Plain functions on plain numbers, all times in microseconds
// on one clock (the song's while a song plays, else the live clock).

enum class Quantize { Off, Step, Beat, Bar };

// Where the beats fall. Beats are counted from a bar's first beat: whole
// multiples of the beats per bar start bars.
struct BeatGrid
{
    // A steady tempo (the live tempo, MIDI clock, Link): beat `refBeat`
    // falls at `refUs`.
    double bpm = 0;
    std::int64_t refUs = 0;
    double refBeat = 0;
    // Or a song's beat marks, sorted; the first mark starts a bar. Used
    // when there are at least two; past either end the beats go on at the
    // pace of the nearest marks. Not owned.
    const std::vector<std::int64_t> *marks = nullptr;

    static BeatGrid Steady(double bpm, std::int64_t refUs, double refBeat = 0)
    {
        BeatGrid grid;
        grid.bpm = bpm;
        grid.refUs = refUs;
        grid.refBeat = refBeat;
        return grid;
    }
    static BeatGrid Marks(const std::vector<std::int64_t> &marks)
    {
        BeatGrid grid;
        grid.marks = &marks;
        return grid;
    }

    bool UsesMarks() const { return marks && marks->size() >= 2; }
    // Whether it places any beat at all.
    bool IsValid() const { return UsesMarks() || bpm > 0; }
};

// Where the show's steps fall: `stepsPerBeat` to a beat of the beat grid
// (a Beats show), or else one every `periodUs` from `originUs` (the FPS typed).
struct StepGrid
{
    int stepsPerBeat = 0;
    std::int64_t periodUs = 0;
    std::int64_t originUs = 0;

    static StepGrid PerBeat(int stepsPerBeat)
    {
        StepGrid grid;
        grid.stepsPerBeat = stepsPerBeat;
        return grid;
    }
    static StepGrid Period(std::int64_t periodUs, std::int64_t originUs)
    {
        StepGrid grid;
        grid.periodUs = periodUs;
        grid.originUs = originUs;
        return grid;
    }
};

// The beat (with its fraction) at `us`, and the time of a beat; a grid that
// is not valid has beat 0 everywhere and puts every beat at refUs.
double BeatAt(const BeatGrid &grid, std::int64_t us);
std::int64_t TimeOfBeat(const BeatGrid &grid, double beat);

// The start of a pad fired at `nowUs`: `nowUs` itself for Off, else the
// first step, beat or bar's first beat at or after `nowUs`. Without the grid
// it needs (no valid beat grid, no steps) it starts at once.
std::int64_t QuantizedStartUs(Quantize quantize, std::int64_t nowUs, const BeatGrid &beats,
                              const StepGrid &steps, int beatsPerBar);
