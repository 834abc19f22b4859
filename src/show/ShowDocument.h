#pragma once

#include "ShowTiming.h"
#include "elements/ListSidecar.h"
#include "live/PadBank.h"
#include "sound/BeatMarks.h"
#include "sound/SongCache.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QUndoStack>

#include <cstdint>
#include <memory>
#include <vector>

class ListRows;
struct AudioData;

// What the user edits of a show and what is saved with it, in one place:
// the rows (the list's items stay their store, read through ListRows) with
// their holds, the show's settings as typed (the FPS, Repeat or Single), its
// music (the song, the offset, FPS or Beats, the steps per beat, the beat
// marks, where the next show starts), the Live panel's pads, the one
// history of all of it, the
// list's file and whether it holds work no file has. It says when any of it
// changes; the form's fields, the Music group, the timeline, the engine, the
// status bar and the title follow it.
//
// The steps of the history change it through the Put functions (none of
// them is a step itself); the FPS, Repeat and the start in the song are no
// steps, as they are no work the list's file keeps.
class ShowDocument : public QObject
{
    Q_OBJECT
public:
    // Steps the history keeps; older ones are forgotten.
    static constexpr int kUndoLimit = 1000;

    explicit ShowDocument(ListRows &rows);
    ~ShowDocument() override;
    ShowDocument(const ShowDocument &) = delete;
    ShowDocument &operator=(const ShowDocument &) = delete;

    ListRows &Rows() const { return m_rows; }

    // ---- The show's settings as the form has them.
    const QString &FpsText() const { return m_fps; }
    void SetFpsText(const QString &text);
    bool Repeat() const { return m_repeat; }
    void SetRepeat(bool repeat);

    // ---- The music.
    // A song that plays: one was chosen, it is there and it decodes.
    bool HasSong() const { return m_audio != nullptr; }
    const std::shared_ptr<const AudioData> &Audio() const { return m_audio; }
    // The song's file (absolute); empty with no song. A song not found (or
    // that does not decode) is still the show's, with its marks, kept as the
    // list has it: it only does not play.
    const QString &SongPath() const { return m_songPath; }
    // The song's length: as decoded, or, for a song not found, as the list
    // kept it; 0 when not known.
    std::int64_t SongLengthUs() const;
    const QString &Offset() const { return m_offset; }
    bool ByBeats() const { return m_byBeats; }
    // One of StepsPerBeatChoices().
    const QString &StepsPerBeat() const { return m_perBeat; }
    const std::vector<std::int64_t> &Beats() const { return m_beats; }
    // Where in the song the next show starts.
    std::int64_t StartUs() const { return m_startUs; }
    void SetStartUs(std::int64_t us);

    // Decodes a song (from the songs decoded last when it is among them);
    // null with `error` when it does not decode or `progress` said stop.
    std::shared_ptr<const AudioData> Decode(const QString &path, QString *error,
                                            const SongCache::Progress &progress = {});
    // What the history's steps put back. An empty path: no song. A song
    // that is there but does not decode is told (Problem).
    void PutSong(const QString &path, const std::vector<std::int64_t> &beats);
    void PutOffset(const QString &text);
    void PutByBeats(bool byBeats);
    void PutStepsPerBeat(const QString &choice);
    // `tapped`: the change is a mark tapped now, which a show on beats
    // plays at once.
    void ChangeBeats(const BeatChange &change, bool forward, bool tapped = false);

    // ---- The Live panel's pads.
    const PadBank &Pads() const { return m_pads; }
    // What a history step puts back: the whole pad.
    void PutPad(int pad, const Cue &cue);
    // These rows' items are gone for good (no step keeps them): no cue
    // names them, so that an item made later at the same place in memory is
    // never taken for one of them.
    void ForgetRows(const std::vector<const QListWidgetItem *> &items);
    // Every row's item is gone (the list was replaced).
    void ForgetAllRows();

    // ---- When the show plays.
    ShowTiming Timing() const;
    // Why a show could not start with the settings as they are: the box's
    // title and text. False when it can start.
    bool StartProblem(QString *title, QString *text) const;

    // ---- The history and the file.
    QUndoStack &Stack() { return m_stack; }
    // A new history for a list loaded in place of the old one, saved in a
    // file as it stands or not.
    void Restart(bool saved);
    // The list and what is beside it were written to its file.
    void MarkSaved();
    // There is work no file has.
    bool Modified() const { return !m_stack.isClean(); }
    // No work at all: no row and nothing kept beside the list.
    bool NothingToLose() const;
    // The list's file; empty when it has none.
    const QString &Path() const { return m_path; }
    void SetPath(const QString &path);
    // What is kept beside the list's file (the holds and the music).
    ListSidecar &Sidecar() { return m_sidecar; }
    const ListSidecar &Sidecar() const { return m_sidecar; }

    // Edits still in progress (a field being typed) end now, so that they
    // are steps before anything is saved, asked or played.
    void FinishEdits() { emit EditsFinishing(); }
    // Some rows' holds changed (by a step, a drag, a file).
    void NoteHoldsChanged();

signals:
    // Anything that moves the steps: the FPS, Repeat, the music, the holds.
    void TimingChanged();
    // The song, the offset, FPS or Beats, the steps per beat, the marks or
    // the start changed.
    void MusicChanged();
    void SongChanged();
    void BeatsChanged(bool tapped);
    void HoldsChanged();
    void PathChanged();
    // A step was done, undone or redone, or the list was saved or replaced:
    // the unsaved work may be another.
    void WorkChanged();
    void EditsFinishing();
    // The list's song is not where the list said; the music is kept as it
    // was (the song's name, offset, marks) until another song is chosen.
    void SongNotFound(const QString &path);
    // A list's music was read with its song.
    void MusicRead();
    // A pad's cue changed (-1: all of them).
    void PadsChanged(int pad);
    // Something the user should be told in a box.
    void Problem(const QString &title, const QString &text);

private:
    class HoldsKept : public ListSidecar::Part
    {
    public:
        explicit HoldsKept(ShowDocument &doc) : m_doc(doc) {}
        QString Name() const override { return QStringLiteral("holds"); }
        QString What() const override { return QStringLiteral("The holds"); }
        bool IsEmpty() const override;
        QJsonObject Gather(const QString &listFolder) const override;
        QString Put(const QJsonObject &object, const QString &listFolder) override;

    private:
        ShowDocument &m_doc;
    };
    class MusicKept : public ListSidecar::Part
    {
    public:
        explicit MusicKept(ShowDocument &doc) : m_doc(doc) {}
        QString Name() const override { return QStringLiteral("music"); }
        QString What() const override { return QStringLiteral("The music"); }
        bool IsEmpty() const override;
        QJsonObject Gather(const QString &listFolder) const override;
        QString Put(const QJsonObject &object, const QString &listFolder) override;

    private:
        ShowDocument &m_doc;
    };

    void MusicMoved();
    void PutBeats(std::vector<std::int64_t> beats, bool tapped);

    ListRows &m_rows;
    QString m_fps = QStringLiteral("30");
    bool m_repeat = true;

    SongCache m_songs;
    std::shared_ptr<const AudioData> m_audio;
    // The lengths of the songs this show has had, found or as kept, so that
    // a missing song's length survives an undo back to it.
    QHash<QString, std::int64_t> m_songLengths;
    QString m_songPath;
    QString m_offset = QStringLiteral("0");
    bool m_byBeats = false;
    QString m_perBeat = QStringLiteral("1");
    std::vector<std::int64_t> m_beats;
    std::int64_t m_startUs = 0;

    QUndoStack m_stack;
    QString m_path;
    PadBank m_pads;
    HoldsKept m_holdsKept{*this};
    MusicKept m_musicKept{*this};
    PadsKept m_padsKept;
    ListSidecar m_sidecar;
};
