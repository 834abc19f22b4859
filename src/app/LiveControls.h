#pragma once

#include "live/LinkSession.h"
#include "live/MidiClockTempo.h"
#include "live/MidiIn.h"
#include "live/PadKeys.h"

#include <QObject>

class ElementList;
class ListHistory;
class LivePanel;
class QAbstractButton;
class QDockWidget;
class QListWidget;
class QStatusBar;
class ShowDocument;
class ShowEngine;

// Live play in the window: "Live" shows the Live panel and gives the
// keyboard to the pads; a pad's context menu sets its cue, mode and note as
// steps of the history; pads, keys and MIDI notes fire them on the engine;
// the live tempo comes from the BPM box, a tap, a MIDI clock or Link.
class LiveControls : public QObject
{
public:
    struct Widgets
    {
        QAbstractButton *live;   // ButtonLive
        QDockWidget *dock;
        LivePanel *panel;
        QListWidget *list;
        QStatusBar *statusBar;
    };
    LiveControls(const Widgets &widgets, ShowDocument &document, const ElementList &elements, ShowEngine &show,
                 ListHistory &history);

    bool IsOn() const;
    // T or Tap without a song playing: the live tempo from the taps (and
    // Link's, while in a session).
    void Tap();

private:
    void ShowPads(int pad);
    void SetPad(int pad, const QString &text, const Cue &after);
    void Fire(int pad);
    void Learn(const MidiNote &note);
    void NoteOn(int channel, int note, int velocity);
    void NoteOff(int channel, int note);
    void TempoIs(double bpm);

    Widgets m_ui;
    ShowDocument &m_doc;
    const ElementList &m_elements;
    ShowEngine &m_show;
    ListHistory &m_history;
    PadKeyFilter m_keys;
    MidiIn m_midi;
    MidiClockTempo m_midiClock;
    LinkSession m_link;
    int m_learning = -1;   // the pad waiting for a note
};
