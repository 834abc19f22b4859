#pragma once

#include "StepSchedule.h"

#include <QString>

#include <cstdint>
#include <vector>

// What a list keeps about its music, beside the list file and without
// touching it: show.ll -> show.ll.music.json.
struct MusicSettings
{
    QString songPath;            // absolute
    std::int64_t offsetMs = 0;   // frames go out this much earlier than the sound
    StepMode step = StepMode::Fps;
    std::vector<std::int64_t> beatsUs;
};

QString MusicSidecarPath(const QString &listPath);

// Written whole or not at all (QSaveFile). The song is kept both relative to
// the list's folder (the pair moved together) and absolute (the list moved
// alone).
bool WriteMusicSidecar(const QString &listPath, const MusicSettings &settings, QString *error);

enum class SidecarRead { Absent, Read, Unreadable };

// Absent: the list has no music. Unreadable: `error` says why, `settings`
// is left as it was. On Read the song path is where the song is now: beside
// the list as kept relative, else the absolute one; when neither exists it
// is the absolute one as kept, and `songFound` is false.
SidecarRead ReadMusicSidecar(const QString &listPath, MusicSettings *settings, bool *songFound, QString *error);
