#pragma once

#include "StepSchedule.h"

#include <cstdint>
#include <memory>
#include <vector>

struct AudioData;

// What the Music group asks of a show about to start.
struct SongRequest
{
    enum class Kind {
        None,      // no song: a plain show at the FPS typed
        Song,      // a show to the song
        Refused,   // the group told the user why not; no show starts
    };
    Kind kind = Kind::None;
    std::shared_ptr<const AudioData> audio;
    std::int64_t songUs = 0;     // the song's length
    std::int64_t startUs = 0;    // where in the song the show starts
    std::int64_t offsetUs = 0;   // frames go out this much earlier than the sound
    StepMode mode = StepMode::Fps;
    std::vector<std::int64_t> beatsUs;
    BeatDivision division;
};
