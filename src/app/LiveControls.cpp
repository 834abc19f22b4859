#include "LiveControls.h"

#include "elements/ListRows.h"
#include "history/ListHistory.h"
#include "history/MusicSteps.h"
#include "live/LivePanel.h"
#include "show/ShowDocument.h"
#include "show/ShowEngine.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDockWidget>
#include <QListWidget>
#include <QStatusBar>

LiveControls::LiveControls(const Widgets &widgets, ShowDocument &document, const ElementList &elements,
                           ShowEngine &show, ListHistory &history)
    : m_ui(widgets), m_doc(document), m_elements(elements), m_show(show), m_history(history)
{
    LivePanel *panel = m_ui.panel;
    m_ui.dock->hide();
    // "Live" shows the panel and gives the keyboard to the pads; the panel
    // closed by its frame is Live off.
    qApp->installEventFilter(&m_keys);
    connect(m_ui.live, &QAbstractButton::toggled, this, [this](bool on) {
        m_ui.dock->setVisible(on);
        m_keys.SetOn(on);
    });
    connect(m_ui.dock, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        if (!visible && m_ui.dock->isHidden() && m_ui.live->isChecked())
            m_ui.live->setChecked(false);
    });
    connect(&m_keys, &PadKeyFilter::PadPressed, this, &LiveControls::Fire);
    connect(&m_keys, &PadKeyFilter::PadReleased, &m_show, &ShowEngine::ReleasePad);

    // The pads show their cues as the document has them.
    connect(&m_doc, &ShowDocument::PadsChanged, this, &LiveControls::ShowPads);
    connect(m_doc.Rows().List().model(), &QAbstractItemModel::dataChanged, this, [this] { ShowPads(-1); });
    connect(&m_doc.Rows(), &ListRows::RowsChanged, this, [this] { ShowPads(-1); });
    connect(&m_history.Stack(), &QUndoStack::indexChanged, this, [this] { ShowPads(-1); });
    ShowPads(-1);
    connect(&m_show, &ShowEngine::PadPlaying, panel, &LivePanel::SetPlayingPad);

    // What a pad's menu asks.
    connect(panel, &LivePanel::SetFromSelectionRequested, this, [this](int pad) {
        Cue cue = m_doc.Pads().Pad(pad);
        cue.rows = PadBank::SelectedRows(*m_ui.list);
        SetPad(pad, QStringLiteral("Set pad"), cue);
    });
    connect(panel, &LivePanel::ModeRequested, this, [this](int pad, CueMode mode) {
        Cue cue = m_doc.Pads().Pad(pad);
        cue.mode = mode;
        SetPad(pad, QStringLiteral("Pad mode"), cue);
    });
    connect(panel, &LivePanel::ClearRequested, this, [this](int pad) {
        Cue cue = m_doc.Pads().Pad(pad);
        cue.rows.clear();
        SetPad(pad, QStringLiteral("Clear pad"), cue);
    });
    connect(panel, &LivePanel::LearnRequested, this, [this](int pad) {
        m_learning = pad;
        m_ui.panel->SetLearningPad(pad);
        m_ui.statusBar->showMessage(
            QStringLiteral("Pad %1 learns the next MIDI note it is sent").arg(pad + 1));
    });
    connect(panel, &LivePanel::PadPressed, this, &LiveControls::Fire);
    connect(panel, &LivePanel::PadReleased, &m_show, &ShowEngine::ReleasePad);

    // When a pad starts, and the tempo it starts on.
    auto quantize = [this] { m_show.SetQuantize(m_ui.panel->QuantizeChoice(), m_ui.panel->BeatsPerBar()); };
    connect(panel, &LivePanel::QuantizeChanged, this, quantize);
    connect(panel, &LivePanel::BeatsPerBarChanged, this, quantize);
    quantize();
    m_show.SetLiveBpm(panel->Bpm());
    connect(panel, &LivePanel::BpmEdited, this, [this](double bpm) {
        m_show.SetLiveBpm(bpm);
        if (m_link.IsEnabled())
            m_link.SetTempo(bpm);
    });

    // MIDI in: notes fire (or teach) pads; the clock, when followed, sets
    // the tempo, and Start and Stop start and stop live play.
    panel->SetMidiInputs([this] { return m_midi.Inputs(); });
    connect(panel, &LivePanel::MidiInChosen, this, [this](const QString &id) {
        if (id.isEmpty()) {
            m_midi.Close();
            return;
        }
        QString error;
        if (!m_midi.Open(id, &error))
            m_ui.statusBar->showMessage(QStringLiteral("MIDI in: %1").arg(error));
    });
    connect(&m_midi, &MidiIn::NoteOn, this, &LiveControls::NoteOn);
    connect(&m_midi, &MidiIn::NoteOff, this, &LiveControls::NoteOff);
    connect(&m_midi, &MidiIn::Clock, this, [this](qint64 us) {
        if (!m_ui.panel->MidiClockOn())
            return;
        m_midiClock.Pulse(us);
        if (m_midiClock.Bpm() > 0)
            TempoIs(m_midiClock.Bpm());
    });
    connect(&m_midi, &MidiIn::Start, this, [this] {
        if (!m_ui.panel->MidiClockOn())
            return;
        m_midiClock.Start();
        m_show.StartLive();
        m_show.AlignLiveBeat(0);
    });
    connect(&m_midi, &MidiIn::Stop, this, [this] {
        if (m_ui.panel->MidiClockOn() && m_show.IsLive())
            m_show.Stop();
    });

    // Link: the session's tempo is the live tempo, and a tap sets the session's.
    connect(panel, &LivePanel::LinkToggled, this, [this](bool on) {
        m_link.SetEnabled(on);
        if (on)
            TempoIs(m_link.Tempo());
    });
    connect(&m_link, &LinkSession::TempoChanged, this, [this](double bpm) {
        if (m_link.IsEnabled())
            TempoIs(bpm);
    });
    connect(&m_link, &LinkSession::PeersChanged, panel, &LivePanel::SetLinkPeers);
}

bool LiveControls::IsOn() const
{
    return m_ui.live->isChecked();
}

void LiveControls::ShowPads(int pad)
{
    for (int p = 0; p < kPadCount; ++p)
        if (pad < 0 || p == pad)
            m_ui.panel->SetPadFace(p, FaceOfPad(m_doc.Pads(), p, *m_ui.list, m_elements));
}

void LiveControls::SetPad(int pad, const QString &text, const Cue &after)
{
    const Cue before = m_doc.Pads().Pad(pad);
    if (after != before)
        m_history.Do(MakePadStep(m_doc, text, pad, before, after));
}

void LiveControls::Fire(int pad)
{
    // In a Link session a pad starts on the session's beat, the first one
    // too: the session's beats are there before our show is, so the show
    // starts (dark) and the pad waits for its beat as in a show running.
    if (m_link.IsEnabled()) {
        m_show.StartLive();
        m_show.AlignLiveBeat(m_link.BeatAt(m_link.NowUs(), m_ui.panel->BeatsPerBar()));
    }
    m_show.FirePad(pad);
}

void LiveControls::Learn(const MidiNote &note)
{
    const int pad = m_learning;
    m_learning = -1;
    m_ui.panel->SetLearningPad(-1);
    const int other = m_doc.Pads().PadForNote(note);
    m_history.BeginStep(QStringLiteral("Learn MIDI note"));
    // One note fires one pad: the pad that had it lets it go.
    if (other >= 0 && other != pad) {
        Cue cue = m_doc.Pads().Pad(other);
        cue.note = MidiNote();
        SetPad(other, QStringLiteral("Learn MIDI note"), cue);
    }
    Cue cue = m_doc.Pads().Pad(pad);
    cue.note = note;
    SetPad(pad, QStringLiteral("Learn MIDI note"), cue);
    m_history.EndStep();
    m_ui.statusBar->showMessage(QStringLiteral("Pad %1 fires on %2").arg(pad + 1).arg(NoteText(note)));
}

void LiveControls::NoteOn(int channel, int note, int velocity)
{
    if (velocity == 0) {
        NoteOff(channel, note);
        return;
    }
    const MidiNote midi{channel, note};
    if (m_learning >= 0) {
        Learn(midi);
        return;
    }
    const int pad = m_doc.Pads().PadForNote(midi);
    if (pad >= 0)
        Fire(pad);
}

void LiveControls::NoteOff(int channel, int note)
{
    const int pad = m_doc.Pads().PadForNote(MidiNote{channel, note});
    if (pad >= 0)
        m_show.ReleasePad(pad);
}

void LiveControls::TempoIs(double bpm)
{
    m_show.SetLiveBpm(bpm);
    m_ui.panel->SetBpm(m_show.LiveBpm());
}

void LiveControls::Tap()
{
    m_show.TapLiveTempo();
    m_ui.panel->SetBpm(m_show.LiveBpm());
    if (m_link.IsEnabled())
        m_link.SetTempo(m_show.LiveBpm());
    m_ui.statusBar->showMessage(QStringLiteral("Live tempo: %1 BPM").arg(m_show.LiveBpm(), 0, 'f', 1));
}
