#include "MusicSteps.h"

#include "show/ShowDocument.h"

#include <QUndoCommand>

#include <utility>

namespace {

// Steps that may take the beats found for a song into the song's step.
constexpr int kBeatsFoundId = 0x6d75;   // "mu"

class BeatsStep : public QUndoCommand
{
public:
    BeatsStep(ShowDocument &document, const QString &text, BeatChange change, bool found, bool tapped = false)
        : QUndoCommand(text), m_doc(document), m_change(std::move(change)), m_found(found), m_tapped(tapped)
    {
    }
    int id() const override { return m_found ? kBeatsFoundId : -1; }
    bool mergeWith(const QUndoCommand *) override { return false; }   // two detections are two steps
    void redo() override { m_doc.ChangeBeats(m_change, true, std::exchange(m_tapped, false)); }
    void undo() override { m_doc.ChangeBeats(m_change, false); }
    const BeatChange &Change() const { return m_change; }

private:
    ShowDocument &m_doc;
    BeatChange m_change;
    bool m_found;
    // Tapped now (the first time it is done): a show on beats plays it at once.
    bool m_tapped;
};

class SongStep : public QUndoCommand
{
public:
    SongStep(ShowDocument &document, QString pathBefore, std::vector<std::int64_t> beatsBefore, QString pathAfter,
             std::vector<std::int64_t> beatsAfter, bool awaitsBeats)
        : QUndoCommand(QStringLiteral("Choose song")), m_doc(document), m_pathBefore(std::move(pathBefore)),
          m_beatsBefore(std::move(beatsBefore)), m_pathAfter(std::move(pathAfter)),
          m_beatsAfter(std::move(beatsAfter)), m_awaitsBeats(awaitsBeats)
    {
    }
    int id() const override { return kBeatsFoundId; }
    bool mergeWith(const QUndoCommand *other) override
    {
        const auto *found = dynamic_cast<const BeatsStep *>(other);
        if (!found || !m_awaitsBeats)
            return false;
        // The marks it brought are the song's own: one step takes both back.
        ApplyBeatChange(m_beatsAfter, found->Change(), true);
        m_awaitsBeats = false;
        return true;
    }
    void redo() override { m_doc.PutSong(m_pathAfter, m_beatsAfter); }
    void undo() override
    {
        // Beats found after this was taken back are a step of their own.
        m_awaitsBeats = false;
        m_doc.PutSong(m_pathBefore, m_beatsBefore);
    }

private:
    ShowDocument &m_doc;
    QString m_pathBefore;
    std::vector<std::int64_t> m_beatsBefore;
    QString m_pathAfter;
    std::vector<std::int64_t> m_beatsAfter;
    bool m_awaitsBeats;
};

class OffsetStep : public QUndoCommand
{
public:
    OffsetStep(ShowDocument &document, QString before, QString after)
        : QUndoCommand(QStringLiteral("Offset")), m_doc(document), m_before(std::move(before)), m_after(std::move(after))
    {
    }
    void redo() override { m_doc.PutOffset(m_after); }
    void undo() override { m_doc.PutOffset(m_before); }

private:
    ShowDocument &m_doc;
    QString m_before;
    QString m_after;
};

class StepChoiceStep : public QUndoCommand
{
public:
    StepChoiceStep(ShowDocument &document, bool byBeats)
        : QUndoCommand(byBeats ? QStringLiteral("Play by beats") : QStringLiteral("Play by FPS")), m_doc(document),
          m_byBeats(byBeats)
    {
    }
    void redo() override { m_doc.PutByBeats(m_byBeats); }
    void undo() override { m_doc.PutByBeats(!m_byBeats); }

private:
    ShowDocument &m_doc;
    bool m_byBeats;
};

class StepsPerBeatStep : public QUndoCommand
{
public:
    StepsPerBeatStep(ShowDocument &document, QString before, QString after)
        : QUndoCommand(QStringLiteral("Steps per beat")), m_doc(document), m_before(std::move(before)),
          m_after(std::move(after))
    {
    }
    void redo() override { m_doc.PutStepsPerBeat(m_after); }
    void undo() override { m_doc.PutStepsPerBeat(m_before); }

private:
    ShowDocument &m_doc;
    QString m_before;
    QString m_after;
};

class PadStep : public QUndoCommand
{
public:
    PadStep(ShowDocument &document, const QString &text, int pad, Cue before, Cue after)
        : QUndoCommand(text), m_doc(document), m_pad(pad), m_before(std::move(before)), m_after(std::move(after))
    {
    }
    void redo() override { m_doc.PutPad(m_pad, m_after); }
    void undo() override { m_doc.PutPad(m_pad, m_before); }

private:
    ShowDocument &m_doc;
    int m_pad;
    Cue m_before;
    Cue m_after;
};

} // namespace

QUndoCommand *MakePadStep(ShowDocument &document, const QString &text, int pad, Cue before, Cue after)
{
    return new PadStep(document, text, pad, std::move(before), std::move(after));
}

QUndoCommand *MakeSongStep(ShowDocument &document, QString pathBefore, std::vector<std::int64_t> beatsBefore,
                           QString pathAfter, std::vector<std::int64_t> beatsAfter, bool awaitsBeats)
{
    return new SongStep(document, std::move(pathBefore), std::move(beatsBefore), std::move(pathAfter),
                        std::move(beatsAfter), awaitsBeats);
}

QUndoCommand *MakeOffsetStep(ShowDocument &document, QString before, QString after)
{
    return new OffsetStep(document, std::move(before), std::move(after));
}

QUndoCommand *MakeStepChoiceStep(ShowDocument &document, bool byBeats)
{
    return new StepChoiceStep(document, byBeats);
}

QUndoCommand *MakeBeatsStep(ShowDocument &document, const QString &text, BeatChange change, bool found)
{
    return new BeatsStep(document, text, std::move(change), found);
}

QUndoCommand *MakeTapStep(ShowDocument &document, BeatChange change)
{
    return new BeatsStep(document, QStringLiteral("Tap"), std::move(change), false, true);
}

QUndoCommand *MakeStepsPerBeatStep(ShowDocument &document, QString before, QString after)
{
    return new StepsPerBeatStep(document, std::move(before), std::move(after));
}
