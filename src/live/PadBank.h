#pragma once

#include "elements/ListSidecar.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <array>
#include <vector>

class QListWidget;
class QListWidgetItem;

// The live panel's pads: sixteen cues, each some rows of the list to play.
//
// A cue keeps its rows by identity (the list's items), not by their place:
// rows moved, or others put in or taken out around them, stay in the cue.
// A cue's row that is no longer in the list (deleted; it comes back on
// undo) is passed over when the pad plays. Where a row's item is finally
// destroyed, ForgetRow takes it out of every cue, so that a later item at
// the same address is never taken for it. On disk, where items have no
// identity, the rows are their places in the list as saved.

constexpr int kPadCount = 16;

// How a cue plays: its rows once and then dark; over and over until another
// pad or STOP!; or only while the pad, key or note is held, dark when let go.
enum class CueMode { Once, Loop, WhileHeld };

// A MIDI note a controller sends: channel 0 to 15 (shown 1 to 16), note 0 to 127.
struct MidiNote
{
    int channel = -1;
    int note = -1;

    bool IsSet() const { return channel >= 0 && note >= 0; }
    bool operator==(const MidiNote &other) const { return channel == other.channel && note == other.note; }
    bool operator!=(const MidiNote &other) const { return !(*this == other); }
};

struct Cue
{
    // The rows, in the list's order when the cue was set.
    std::vector<const QListWidgetItem *> rows;
    CueMode mode = CueMode::Once;
    // The note that fires this pad (learned), or none.
    MidiNote note;

    // Nothing to play (the mode and the note are the pad's and stay).
    bool IsEmpty() const { return rows.empty(); }
    // As a new pad: no rows, Once, no note.
    bool IsDefault() const { return rows.empty() && mode == CueMode::Once && !note.IsSet(); }
    bool operator==(const Cue &other) const
    {
        return rows == other.rows && mode == other.mode && note == other.note;
    }
    bool operator!=(const Cue &other) const { return !(*this == other); }
};

class PadBank
{
public:
    // Pads are numbered 0 to kPadCount - 1 here (Pad1 is pad 0).
    const Cue &Pad(int pad) const { return m_pads[static_cast<std::size_t>(pad)]; }
    // Whole pads at a time: a history step keeps the pad before and after.
    void SetPad(int pad, const Cue &cue);

    // The rows of the list that are selected, in list order, as a cue's rows.
    static std::vector<const QListWidgetItem *> SelectedRows(const QListWidget &list);
    // The cue's rows that are in the list now, in the list's order.
    std::vector<const QListWidgetItem *> PlayableRows(int pad, const QListWidget &list) const;

    // The pad a note fires, or -1.
    int PadForNote(const MidiNote &note) const;
    // Teaches `pad` the note; a pad that had it lets it go (a note fires
    // one pad). Returns the pad that lost it, or -1.
    int LearnNote(int pad, const MidiNote &note);

    // Takes a destroyed row out of every cue.
    void ForgetRow(const QListWidgetItem *row);
    // Every pad as a new one.
    void Clear();
    bool IsEmpty() const;

private:
    std::array<Cue, kPadCount> m_pads;
};

// The pads as kept beside the list (the part "pads"):
// {"pads": [{"pad": 1, "rows": [0, 3], "mode": "loop", "note": {"channel": 1, "note": 36}}, ...]},
// pads numbered from 1, rows from 0 in the list's order, channels 1 to 16,
// modes "once", "loop", "held"; pads as new ones are left out.
QJsonObject PadsPart(const PadBank &pads, const QListWidget &list);
// Makes the pads what `part` says for the rows of `list` (an empty part:
// every pad as new). A part that is not that, or names a row the list does
// not have, leaves every pad as new and returns why.
QString PutPadsPart(const QJsonObject &part, const QListWidget &list, PadBank &pads);

// The part as the list's sidecar keeps it: "pads", "The pads", with the
// functions above, for `pads` and the rows of `list` (both outlive it).
// Putting it makes no step in the history, as with every part; it says it
// was put (the panel showing the pads anew).
class PadsKept : public QObject, public ListSidecar::Part
{
    Q_OBJECT
public:
    PadsKept(PadBank &pads, const QListWidget &list) : m_pads(pads), m_list(list) {}
    QString Name() const override { return QStringLiteral("pads"); }
    QString What() const override { return QStringLiteral("The pads"); }
    bool IsEmpty() const override { return m_pads.IsEmpty(); }
    QJsonObject Gather(const QString &) const override { return PadsPart(m_pads, m_list); }
    QString Put(const QJsonObject &object, const QString &) override;

signals:
    void WasPut();

private:
    PadBank &m_pads;
    const QListWidget &m_list;
};

// The words for a mode in the pad's menu ("Once", "Loop", "While held") and on disk.
QString CueModeText(CueMode mode);
QString CueModeKey(CueMode mode);
