#pragma once

#include "ShowClock.h"
#include "ShowStepper.h"
#include "StepSchedule.h"
#include "base/LinePattern.h"
#include "live/LiveTempo.h"
#include "live/PadBank.h"
#include "live/Quantizer.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

class ShowDocument;
class ShowOutput;

// Every show: plays the rows of the document's list in order as frames to
// its outputs, once or over and over, each row for as many steps as it
// holds. Its steps come at the FPS typed on the steady clock, or on a song's
// own clock, at the FPS or on the beat marks. It needs no window: it tells
// what happens (started, stopped, the row played) and why it will not start
// (Refused), and the window shows it.
//
// Each frame is timed for the moment it is seen. An output that must have
// a frame earlier (its line's time, the delay the user set for it) gets it
// that much before that moment, one that must have it later gets it later;
// the window hears of each row at its moment. So the steps are worked out
// as far ahead as the output that needs them earliest, and each output is
// handed its frames at its own time; when several of an output's frames are
// due at once (a slow machine, a delay made longer), only the latest goes,
// as the show passes by steps that came late.
class ShowEngine : public QObject
{
    Q_OBJECT
public:
    explicit ShowEngine(ShowDocument &document);
    ~ShowEngine() override;

    // Where shows take their clocks from (null: the system's). Tests give
    // clocks on simulated time.
    void SetClocks(ShowClocks *clocks);
    // The places frames go; an output must be removed before it goes.
    void AddOutput(ShowOutput &output);
    void RemoveOutput(ShowOutput &output);
    // Exactly these: those that stay keep their place in the show, the
    // others go, new ones join with the frames still to come.
    void SetOutputs(const std::vector<ShowOutput *> &outputs);
    // A frame sent now reaches something.
    bool AnyOutputOpen() const;

    bool IsRunning() const { return m_clock != nullptr; }
    bool PlaysSong() const { return IsRunning() && m_song; }
    // The song's position while a show plays one; -1 otherwise.
    std::int64_t SongUs() const;
    // Where the running show is on the time a timeline lays its rows along:
    // the song's position, or for a plain show the time since a show from
    // the first row would have started; -1 while no show runs.
    std::int64_t PlanUs() const;

    // "Show List", or "STOP!" while a show runs.
    void StartOrStop();
    // A show from this row (in this pass of a show to a song that repeats),
    // with the song at the row's time, as if it had played up to there. A
    // running show stops first.
    void StartFrom(int row, int pass = 0);
    // Plays and hands over what is due now (the show's clock wakes it).
    void Poll();
    // Ends the show: nothing more of it goes out.
    void Stop();
    // Stops any show, throws away what still waits to go out and sends one
    // all-dark frame to every output at once.
    void Blackout();
    // "Test selected" with this row current (-1: none): its line, once.
    void TestRow(int row);
    // Tells the outputs how many frames a second the running show asks.
    void NoteCapacity();

    // ---- Live play. A pad fired plays its cue, the rows it holds in the
    // list's order, at the show's steps, each for its hold, from its
    // quantized start on: at once, or at the next step, beat or bar's first
    // beat. Another pad hands over to its cue, the same pad restarts it; a
    // cue played once leaves the light dark, one held goes dark when let go.
    // With no show running, a pad starts a live show at the FPS typed. The
    // beats are the song's marks while a show plays to a song, else the
    // live tempo's (typed, tapped, or from a MIDI clock or Link).
    void SetQuantize(Quantize quantize, int beatsPerBar);
    void FirePad(int pad);
    void ReleasePad(int pad);
    // A live show with nothing to play yet (a MIDI clock's Start).
    void StartLive();
    bool IsLive() const { return IsRunning() && m_live; }
    // The live tempo: a tap now; a tempo set (the beats go on from here);
    // beat `beat` falls now (a MIDI clock's Start, Link's phase).
    void TapLiveTempo();
    void SetLiveBpm(double bpm);
    void AlignLiveBeat(double beat);
    double LiveBpm() const { return m_tempo.Bpm(); }
    // The show's time now (-1: no show runs).
    std::int64_t NowUs() const { return IsRunning() ? m_clock->NowUs() : -1; }

    // Rehearsing a part: these rows over and over (with their part of the
    // song), until STOP!.
    void LoopRows(int first, int last);

signals:
    void Started();
    void Stopped();
    // The row's frame is seen now (its first step, or the one due when the
    // steps before it were passed by).
    void RowPlayed(int row);
    // "Test selected" sent this row's line.
    void RowTested(int row);
    // The light went dark in a live show (a cue ended, a pad let go).
    void WentDark();
    // The pad whose cue is seen now (-1: none).
    void PadPlaying(int pad);
    // Blackout sent the dark frame.
    void BlackedOut();
    // A show did not start, or stopped, for this reason (a box's title and text).
    void Refused(const QString &title, const QString &text);

private:
    // The show's clock as the steps are worked out on it: as far ahead of
    // the time as the earliest output needs its frames. Its wake-ups are
    // the engine's to arm, together with the outputs' own moments.
    class AheadClock : public ShowClock
    {
    public:
        explicit AheadClock(ShowEngine &engine) : m_engine(engine) {}
        std::int64_t NowUs() override;
        void WakeAt(std::int64_t atUs) override;
        void CancelWake() override;

        std::int64_t aheadUs = 0;
        bool armed = false;
        std::int64_t wakeUs = 0;   // on the show's clock

    private:
        ShowEngine &m_engine;
    };

    // A frame worked out, to be seen at `atUs` on the show's clock; or the
    // end of a pass that ends the show.
    struct Frame
    {
        std::int64_t atUs;
        int row;                  // -1: dark
        bool end;
        LinePattern pattern;
        int pad = kNoPadChange;   // a cue began (its pad) or ended (-1) here
    };
    static constexpr int kNoPadChange = -2;

    void Start(int row, int pass, bool live = false);
    void Play(qint64 n, qint64 passed);
    // One step of the pass, step n of the schedule.
    // `makeFrame` false: a step long past for every output, passed by.
    void Advance(std::int64_t n, bool makeFrame = true);
    // One step of the cue that plays, due at `atUs`.
    void AdvanceCue(std::int64_t atUs, bool makeFrame = true);
    // The fired pad's cue begins at `atUs`: what was worked out for later
    // goes, its first row is seen then, the steps after it are the cue's.
    void BeginCue(std::int64_t atUs);
    // Dark from `atUs` on, the cue over.
    void EndCue(std::int64_t atUs);
    // Frames to be seen at or after `atUs` go (for whoever has not had them).
    void DropFramesFrom(std::int64_t atUs);
    void Push(const Frame &frame);
    // When a pad fired now starts.
    std::int64_t QuantizedStart() const;
    // Hands each output (and the window) the latest of its frames due now.
    void HandOver();
    // How far ahead the outputs need the frames.
    std::int64_t AheadUs() const;
    void Arm();
    void SongEnded();
    void Failed(const QString &reason);

    ShowDocument &m_doc;
    std::vector<ShowOutput *> m_outputs;
    SystemClocks m_systemClocks;
    ShowClocks *m_clocks = &m_systemClocks;
    std::unique_ptr<ShowClock> m_clock;
    std::unique_ptr<ShowClock> m_stoppedClock;
    AheadClock m_ahead{*this};
    ShowStepper m_stepper;
    bool m_song = false;
    // A plain show's time 0 on its clock: when a show from the first row
    // would have started.
    std::int64_t m_planOriginUs = 0;
    // How a show on beats divides them, from where in the song it started.
    std::int64_t m_songStartUs = 0;
    BeatDivision m_division;
    // The row the next step plays, and how many of its steps went before.
    int m_index = 0;
    int m_stepInRow = 0;
    // The row whose frame went out last in this pass (-1: none yet).
    int m_playedRow = -1;

    // The frames worked out and not yet handed to everyone; the first is
    // number m_firstFrame. Each output's next frame by number (the window's
    // last), so each is handed its own at its own time.
    std::deque<Frame> m_frames;
    std::uint64_t m_firstFrame = 0;
    std::vector<std::uint64_t> m_next;
    // A Single pass ended at frame m_endFrame: no more steps are worked out.
    bool m_passEnded = false;
    std::uint64_t m_endFrame = 0;
    // The latest step worked out.
    std::int64_t m_produced = 0;

    // Live play: the cue that plays (its pad, mode, rows by identity) and
    // where in it the show is; the pad fired, waiting for its start.
    bool m_live = false;
    int m_cuePad = -1;
    CueMode m_cueMode = CueMode::Once;
    std::vector<const QListWidgetItem *> m_cueRows;
    std::size_t m_cueIndex = 0;
    int m_cueStepInRow = 0;
    bool m_cueRowShown = false;
    std::int64_t m_cueStartUs = 0;   // a step due then is the cue's first
    int m_pendingPad = -1;
    std::int64_t m_pendingUs = 0;
    Quantize m_quantize = Quantize::Off;
    int m_beatsPerBar = 4;
    LiveTempo m_tempo;
    QElapsedTimer m_idle;   // the live tempo's time while no show runs
    // A part rehearsed: rows m_loopFirst to m_loopLast (-1: none).
    int m_loopFirst = -1;
    int m_loopLast = -1;
};
