#pragma once

#include "ShowPlan.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// When a show's steps come, as the show's settings say, and what the user
// reads about it. Plain functions: the show engine, the timeline, the
// length label and the exports all lay the steps out the same way.

// The frames a second typed: a whole number above 0, or 0 when the text is
// none (empty, letters, a fraction, 0 or below).
int ParseFps(const QString &text);
// The offset typed, in milliseconds; false when the text is no whole number.
bool ParseOffsetMs(const QString &text, int *ms);

// The choices of steps per beat, as the Music group lists them: "½" is one
// step every two beats.
QStringList StepsPerBeatChoices();
// The division of a choice; a text that is none of them gives one a beat.
BeatDivision DivisionOf(const QString &choice);
// "2 steps per beat", "1 step per beat", "½ step per beat".
QString DivisionText(BeatDivision division);

// When a show plays, as its settings stand: the steps, the rows' holds, and
// what the steps are laid along.
struct ShowTiming
{
    // Without a song: at the FPS from 0, the moment Show List is pressed
    // (at 1 FPS when the field holds no rate). To a song: from the song's
    // start on, at the FPS or on the beat marks divided.
    StepSchedule schedule;
    std::vector<int> holds;      // each row's, top to bottom
    bool song = false;           // time is the song's: 0 to songUs
    std::int64_t songUs = 0;
    std::int64_t startUs = 0;    // where in the song the show starts
    std::int64_t offsetUs = 0;   // frames go out this much earlier than the sound
    std::vector<std::int64_t> beatsUs;   // sorted
    BeatDivision division;
    int fps = 0;                 // 0: the FPS field holds no rate
    bool repeat = false;         // passes follow one another
    // The steps exist: an FPS to play at, or (on beats) marks to play on.
    bool Playable() const { return schedule.Mode() == StepMode::Beats || fps > 0; }
};

// The show's length as the status bar says it: "1:12.4 at 30 FPS" (one pass
// at the FPS) or "96 steps, 48.0 s at 2 steps per beat" (on beat marks).
QString ShowLengthText(const ShowPlan &plan, const ShowTiming &timing);

// "1:12.4": minutes, seconds and tenths (rounded to the nearest tenth).
QString MinutesAndTenths(std::int64_t us);
