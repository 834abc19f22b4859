/*
 * Undo commands for the music settings, built by the factory functions at the end and seen outside
 * only as QUndoCommand pointers. A QUndoStack runs redo() when a command is pushed, so making a
 * step changes nothing by itself; the push does. Redo and undo call the panel's Put methods or
 * ChangeBeats, so the panel must outlive the steps. Song and found-beats steps share one id, which
 * lets a detection's result fold into the song step before it.
 */
#include "MusicSteps.h"

#include "MusicPanel.h"

#include <QUndoCommand>

namespace {

// Steps that may take the beats found for a song into the song's step.
constexpr int kBeatsFoundId = 0x6d75;   // "mu"

// Holds the difference, not the full list of marks: the same change is applied forward or
// backward, so it fits only marks as the neighbouring steps left them.
class BeatsStep : public QUndoCommand
{
public:
    BeatsStep(MusicPanel &panel, const QString &text, BeatChange change, bool found)
        : QUndoCommand(text), m_panel(panel), m_change(std::move(change)), m_found(found)
    {
    }
    // Qt never merges a command with id -1, so a tap or drag right after choosing a song stays a
    // step of its own.
    int id() const override { return m_found ? kBeatsFoundId : -1; }
    bool mergeWith(const QUndoCommand *) override { return false; }   // two detections are two steps
    void redo() override { m_panel.ChangeBeats(m_change, true); }
    void undo() override { m_panel.ChangeBeats(m_change, false); }
    const BeatChange &Change() const { return m_change; }

private:
    MusicPanel &m_panel;
    BeatChange m_change;
    bool m_found;
};

class SongStep : public QUndoCommand
{
public:
    SongStep(MusicPanel &panel, QString pathBefore, std::vector<std::int64_t> beatsBefore, QString pathAfter,
             std::vector<std::int64_t> beatsAfter, bool awaitsBeats)
        : QUndoCommand(QStringLiteral("Choose song")), m_panel(panel), m_pathBefore(std::move(pathBefore)),
          m_beatsBefore(std::move(beatsBefore)), m_pathAfter(std::move(pathAfter)),
          m_beatsAfter(std::move(beatsAfter)), m_awaitsBeats(awaitsBeats)
    {
    }
    int id() const override { return kBeatsFoundId; }
    // Qt asks the older step to absorb the newer one, whose redo() has already changed the panel,
    // so only the stored marks need updating. If the song came with no marks and detection put in
    // 100 and 200, m_beatsAfter becomes {100, 200} and a later redo brings them back with the
    // song.
    bool mergeWith(const QUndoCommand *other) override
    {
        // Another song step has the same id and gets here too; the cast turns it down.
        const auto *found = dynamic_cast<const BeatsStep *>(other);
        if (!found || !m_awaitsBeats)
            return false;
        // The marks it brought are the song's own: one step takes both back.
        ApplyBeatChange(m_beatsAfter, found->Change(), true);
        // Only the first detection is absorbed; a repeated one stays separately undoable.
        m_awaitsBeats = false;
        return true;
    }
    void redo() override { m_panel.PutSong(m_pathAfter, m_beatsAfter); }
    void undo() override
    {
        // Beats found after this was taken back are a step of their own.
        m_awaitsBeats = false;
        m_panel.PutSong(m_pathBefore, m_beatsBefore);
    }

private:
    MusicPanel &m_panel;
    QString m_pathBefore;
    std::vector<std::int64_t> m_beatsBefore;
    QString m_pathAfter;
    std::vector<std::int64_t> m_beatsAfter;
    bool m_awaitsBeats;
};

class OffsetStep : public QUndoCommand
{
public:
    OffsetStep(MusicPanel &panel, QString before, QString after)
        : QUndoCommand(QStringLiteral("Offset")), m_panel(panel), m_before(std::move(before)), m_after(std::move(after))
    {
    }
    void redo() override { m_panel.PutOffset(m_after); }
    void undo() override { m_panel.PutOffset(m_before); }

private:
    MusicPanel &m_panel;
    QString m_before;
    QString m_after;
};

class StepChoiceStep : public QUndoCommand
{
public:
    StepChoiceStep(MusicPanel &panel, bool byBeats)
        : QUndoCommand(byBeats ? QStringLiteral("Play by beats") : QStringLiteral("Play by FPS")), m_panel(panel),
          m_byBeats(byBeats)
    {
    }
    void redo() override { m_panel.PutStepByBeats(m_byBeats); }
    // Only the new choice is stored, so undo is right only if the step was made for a real change.
    void undo() override { m_panel.PutStepByBeats(!m_byBeats); }

private:
    MusicPanel &m_panel;
    bool m_byBeats;
};

// Keeps both texts, as the earlier choice cannot be derived from the new one.
class StepsPerBeatStep : public QUndoCommand
{
public:
    StepsPerBeatStep(MusicPanel &panel, QString before, QString after)
        : QUndoCommand(QStringLiteral("Steps per beat")), m_panel(panel), m_before(std::move(before)),
          m_after(std::move(after))
    {
    }
    void redo() override { m_panel.PutStepsPerBeat(m_after); }
    void undo() override { m_panel.PutStepsPerBeat(m_before); }

private:
    MusicPanel &m_panel;
    QString m_before;
    QString m_after;
};

} // namespace

// The caller owns the returned step until an undo stack takes it over.
QUndoCommand *MakeSongStep(MusicPanel &panel, QString pathBefore, std::vector<std::int64_t> beatsBefore,
                           QString pathAfter, std::vector<std::int64_t> beatsAfter, bool awaitsBeats)
{
    return new SongStep(panel, std::move(pathBefore), std::move(beatsBefore), std::move(pathAfter),
                        std::move(beatsAfter), awaitsBeats);
}

QUndoCommand *MakeOffsetStep(MusicPanel &panel, QString before, QString after)
{
    return new OffsetStep(panel, std::move(before), std::move(after));
}

QUndoCommand *MakeStepChoiceStep(MusicPanel &panel, bool byBeats)
{
    return new StepChoiceStep(panel, byBeats);
}

QUndoCommand *MakeBeatsStep(MusicPanel &panel, const QString &text, BeatChange change, bool found)
{
    return new BeatsStep(panel, text, std::move(change), found);
}

QUndoCommand *MakeStepsPerBeatStep(MusicPanel &panel, QString before, QString after)
{
    return new StepsPerBeatStep(panel, std::move(before), std::move(after));
}
