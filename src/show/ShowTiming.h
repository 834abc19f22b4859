#pragma once

#include "ShowPlan.h"
#include "SongRequest.h"

#include <QString>
#include <QStringList>

#include <cstdint>

// When a show's steps come, as the window's fields say, and what the user
// reads about it. Plain functions: the show engine, the timeline and the
// length label all lay the steps out the same way.

// The choices of steps per beat, as the Music group lists them: "½" is one
// step every two beats.
QStringList StepsPerBeatChoices();
// The division of a choice; a text that is none of them gives one a beat.
BeatDivision DivisionOf(const QString &choice);
// "2 steps per beat", "1 step per beat", "½ step per beat".
QString DivisionText(BeatDivision division);

// The steps of a show to `song` (kind Song): from the song's start on, at
// the FPS or on the beat marks divided; without a song, at the FPS from 0,
// the moment Show List is pressed.
StepSchedule ScheduleFor(const SongRequest &song, int fps);

// What a timeline lays out: the steps, and what they are laid along.
struct ShowTiming
{
    StepSchedule schedule;
    bool song = false;           // time is the song's: 0 to songUs
    std::int64_t songUs = 0;
    std::int64_t startUs = 0;    // where in the song the show starts
    std::vector<std::int64_t> beatsUs;
    BeatDivision division;
    int fps = 0;                 // 0: the FPS field holds no rate
    bool repeat = false;         // passes follow one another (shown along a song)
    // The steps exist: an FPS to play at, or (on beats) marks to play on.
    bool Playable() const { return schedule.Mode() == StepMode::Beats || fps > 0; }
};

// The show's length as the status bar says it: "1:12.4 at 30 FPS" (one pass
// at the FPS) or "96 steps, 48.0 s at 2 steps per beat" (on beat marks).
QString ShowLengthText(const ShowPlan &plan, const ShowTiming &timing);

// "1:12.4": minutes, seconds and tenths (rounded to the nearest tenth).
QString MinutesAndTenths(std::int64_t us);
