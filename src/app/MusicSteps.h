#pragma once

#include "sound/BeatMarks.h"

#include <QString>

#include <cstdint>
#include <vector>

class MusicPanel;
class QUndoCommand;

// The steps of the history that change the show's music. Each keeps what it
// changed and puts it back through the music panel, which records nothing
// while a step puts it.

// A song chosen (an empty path: none), with the marks it had. A song chosen
// in the dialog `awaitsBeats`: the beats found for it right after become
// part of this step, as long as it is the latest.
QUndoCommand *MakeSongStep(MusicPanel &panel, QString pathBefore, std::vector<std::int64_t> beatsBefore,
                           QString pathAfter, std::vector<std::int64_t> beatsAfter, bool awaitsBeats);
QUndoCommand *MakeOffsetStep(MusicPanel &panel, QString before, QString after);
// FPS or Beats: one row per frame interval or per beat mark.
QUndoCommand *MakeStepChoiceStep(MusicPanel &panel, bool byBeats);
// The steps per beat, as the Music group's choices name them ("½", "2").
QUndoCommand *MakeStepsPerBeatStep(MusicPanel &panel, QString before, QString after);
// Marks taken away and put in (Clear beats, a drag, a delete, a tap);
// `found`: the result of a beat detection.
QUndoCommand *MakeBeatsStep(MusicPanel &panel, const QString &text, BeatChange change, bool found = false);
