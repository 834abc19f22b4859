#pragma once

#include "live/PadBank.h"
#include "sound/BeatMarks.h"

#include <QString>

#include <cstdint>
#include <vector>

class ShowDocument;
class QUndoCommand;

// The steps of the history that change the show's music and the Live
// panel's pads. Each keeps what it changed and puts it back into the
// document.

// A song chosen (an empty path: none), with the marks it had. A song chosen
// in the dialog `awaitsBeats`: the beats found for it right after become
// part of this step, as long as it is the latest.
QUndoCommand *MakeSongStep(ShowDocument &document, QString pathBefore, std::vector<std::int64_t> beatsBefore,
                           QString pathAfter, std::vector<std::int64_t> beatsAfter, bool awaitsBeats);
QUndoCommand *MakeOffsetStep(ShowDocument &document, QString before, QString after);
// FPS or Beats: one row per frame interval or per beat mark.
QUndoCommand *MakeStepChoiceStep(ShowDocument &document, bool byBeats);
// The steps per beat, as the Music group's choices name them ("½", "2").
QUndoCommand *MakeStepsPerBeatStep(ShowDocument &document, QString before, QString after);
// Marks taken away and put in (Clear beats, a drag, a delete);
// `found`: the result of a beat detection.
QUndoCommand *MakeBeatsStep(ShowDocument &document, const QString &text, BeatChange change, bool found = false);
// A mark tapped while the music plays: a show on beats plays it at once.
QUndoCommand *MakeTapStep(ShowDocument &document, BeatChange change);

// A pad of the Live panel given another cue (its rows, mode or note):
// `before` and `after` are the whole pad.
QUndoCommand *MakePadStep(ShowDocument &document, const QString &text, int pad, Cue before, Cue after);
