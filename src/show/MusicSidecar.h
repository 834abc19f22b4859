#pragma once

#include "StepSchedule.h"

#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <vector>

// What a list keeps about its music beside the list file, without touching
// it: the "music" part of what is kept beside the list (show.ll ->
// show.ll.json; older versions kept it alone in show.ll.music.json).
struct MusicSettings
{
    QString songPath;            // absolute; empty: no song
    std::int64_t offsetMs = 0;   // frames go out this much earlier than the sound
    StepMode step = StepMode::Fps;
    BeatDivision division;       // steps per beat, on beats
    std::vector<std::int64_t> beatsUs;
    std::int64_t songUs = 0;     // the song's length when it was last read; 0: not known

    // Nothing worth keeping: no song, no offset, one step per frame, one
    // step per beat.
    bool IsDefault() const
    {
        return songPath.isEmpty() && offsetMs == 0 && step == StepMode::Fps && division == BeatDivision{}
            && beatsUs.empty();
    }
};

// The music as kept beside a list in `listFolder`. The song is kept both
// relative to that folder (the pair moved together) and absolute (the list
// moved alone); a show without a song keeps both empty.
QJsonObject MusicSettingsJson(const MusicSettings &settings, const QString &listFolder);

// Reads what MusicSettingsJson wrote. False, with `error` saying why and
// `settings` left as it was, when it is not that. The song path is where
// the song is now: in `listFolder` as kept relative, else the absolute one;
// when neither exists it is the absolute one as kept, and `songFound` is
// false.
bool ReadMusicSettings(const QJsonObject &part, const QString &listFolder, MusicSettings *settings,
                       bool *songFound, QString *error);
