#pragma once

#include "show/ShowPlan.h"

#include <cstdint>
#include <vector>

// When each row of one pass of a show is on the projector, in microseconds
// from the first row shown.
struct RowSpan
{
    int row = 0;
    std::int64_t startUs = 0;
    std::int64_t endUs = 0;
};

// One pass of `plan` as the show plays it when it starts at `startUs` on its
// own clock (a song's position plus the offset): each row from its first
// step until the next row's, the last until the step after it. Rows whose
// steps are all due by the start are passed by, as the show passes them, and
// the row due at the start shows from the start. `endUs` (the song's end on
// the same clock; -1: none) cuts the pass short, and holds the last row
// played when the beat marks run out before the rows do. Times count from
// the first row shown, so a show that waits for its first step starts at
// once.
// `originUs`, when given, is told where on the clock the first row shown
// begins (-1: none is shown).
std::vector<RowSpan> PassSpans(const ShowPlan &plan, std::int64_t startUs, std::int64_t endUs = -1,
                               std::int64_t *originUs = nullptr);

struct ShowTiming;

// One pass of a show with this timing as a file that plays by itself shows
// it (a video, an ILDA file): along a song from the chosen start on the
// song's own time (the offset, which times the projector against the
// speakers, has no part in a file), or without a song from its first step.
// `songFromUs`, when given, is told where in the song the first row shown
// begins (0 without a song).
std::vector<RowSpan> FilePass(const ShowTiming &timing, std::int64_t *songFromUs = nullptr);

// A frame of an animated GIF: the row it shows and for how many hundredths
// of a second, the unit GIF delays come in.
struct GifFrameTiming
{
    int row = 0;
    int delayCs = 0;
};

// The shortest delay GIF players keep: web browsers and Qt's own reader
// show a frame of 0 or 1 hundredth for a tenth of a second.
constexpr int kMinGifDelayCs = 2;

// The spans as GIF frames. Each frame starts at its span's start rounded to
// the hundredth and lasts until the next frame starts, so the rounding is
// carried from frame to frame and the animation lasts the pass's length to
// the hundredth, however many frames it has. No frame but a pass shorter
// than kMinGifDelayCs is shorter than that, as no player would show it for
// its time: a row that short shows only where the frame before it is long
// enough already, and otherwise goes into it (the frame before shows on in
// its place). Every row of at least kMinGifDelayCs has a frame of its own;
// a shorter row before it that would leave too little of its frame goes
// into the frame before (at the start of the pass, into the row's frame).
std::vector<GifFrameTiming> GifTimings(const std::vector<RowSpan> &spans);
