#pragma once

#include "MidiIn.h"
#include "PadBank.h"
#include "Quantizer.h"
#include "base/LinePattern.h"

#include <QComboBox>
#include <QPushButton>
#include <QWidget>

#include <array>
#include <functional>

class ElementList;
class QCheckBox;
class QLineEdit;
class QListWidget;

// What a pad shows: its cue's first row's line and name and how many rows
// it plays, its mode and its note; or that it is empty.
struct PadFace
{
    bool empty = true;
    LinePattern line{};
    QString name;
    int rows = 0;
    CueMode mode = CueMode::Once;
    MidiNote note;
};

// The face of `pad` for the rows of `list` as they are now.
PadFace FaceOfPad(const PadBank &pads, int pad, const QListWidget &list, const ElementList &elements);

// "C3 (1)": a note's name and its channel 1 to 16, as the pad shows it.
QString NoteText(const MidiNote &note);

// One pad: a button that draws its cue.
class PadButton : public QPushButton
{
    Q_OBJECT

public:
    PadButton(int pad, QWidget *parent = nullptr);

    int Pad() const { return m_pad; }
    void SetFace(const PadFace &face);
    const PadFace &Face() const { return m_face; }
    void SetPlaying(bool playing);
    void SetLearning(bool learning);
    bool IsPlaying() const { return m_playing; }
    bool IsLearning() const { return m_learning; }

    // The lines the pad shows, top to bottom (also its accessible text).
    QStringList Lines() const;
    // Where the line is drawn.
    QRect LineRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void Refresh();

    int m_pad;
    PadFace m_face;
    bool m_playing = false;
    bool m_learning = false;
};

// A box whose list is made afresh each time it opens.
class RefreshingComboBox : public QComboBox
{
    Q_OBJECT

public:
    using QComboBox::QComboBox;
    void showPopup() override;

signals:
    void AboutToShowPopup();
};

// The Live panel: sixteen pads in a 4 x 4 grid (Pad1 ... Pad16), and the
// tempo and its sources: ComboQuantize, EditBeatsPerBar, EditBpm,
// ComboMidiIn, CheckMidiClock, CheckLink. It shows what it is told and
// asks for changes through its signals; the document, the history and the
// show make them.
class LivePanel : public QWidget
{
    Q_OBJECT

public:
    explicit LivePanel(QWidget *parent = nullptr);

    PadButton *PadAt(int pad) const { return m_pads[static_cast<std::size_t>(pad)]; }
    void SetPadFace(int pad, const PadFace &face);
    // The pad that plays (-1: none), and the one waiting for a note to learn.
    void SetPlayingPad(int pad);
    void SetLearningPad(int pad);

    Quantize QuantizeChoice() const;
    void SetQuantize(Quantize quantize);
    int BeatsPerBar() const { return m_beatsPerBar; }
    void SetBeatsPerBar(int beats);
    double Bpm() const { return m_bpm; }
    // The tempo from elsewhere (a tap, the MIDI clock, Link), shown with
    // two decimals; not while the user types a tempo of their own.
    void SetBpm(double bpm);

    // Where the MIDI inputs come from, asked whenever the box opens.
    void SetMidiInputs(std::function<QList<MidiInput>()> inputs) { m_inputs = std::move(inputs); }
    // The input chosen ("" for None), as the box shows it.
    QString MidiInId() const;
    void SetMidiInId(const QString &id, const QString &name);
    bool MidiClockOn() const;
    void SetMidiClock(bool on);
    bool LinkOn() const;
    void SetLink(bool on);
    // "Link: 2 peers" beside the box.
    void SetLinkPeers(int peers);

    // The pad's context menu, as it is shown on a right-click.
    QMenu *MakePadMenu(int pad, QWidget *parent);

signals:
    void SetFromSelectionRequested(int pad);
    void ModeRequested(int pad, CueMode mode);
    void LearnRequested(int pad);
    void ClearRequested(int pad);
    void PadPressed(int pad);
    void PadReleased(int pad);
    void QuantizeChanged(Quantize quantize);
    void BeatsPerBarChanged(int beats);
    void BpmEdited(double bpm);
    void MidiInChosen(const QString &id);
    void MidiClockToggled(bool on);
    void LinkToggled(bool on);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void RefillMidiInputs();
    void TakeBpm();
    void TakeBeatsPerBar();

    std::array<PadButton *, kPadCount> m_pads{};
    QComboBox *m_quantize = nullptr;
    QLineEdit *m_beatsPerBarEdit = nullptr;
    QLineEdit *m_bpmEdit = nullptr;
    RefreshingComboBox *m_midiIn = nullptr;
    QCheckBox *m_midiClock = nullptr;
    QCheckBox *m_link = nullptr;
    int m_beatsPerBar = 4;
    double m_bpm = 120;
    std::function<QList<MidiInput>()> m_inputs;
};
