#include "ShowEngine.h"

#include "ShowDocument.h"
#include "ShowPlan.h"
#include "ShowTiming.h"
#include "base/ShowOutput.h"
#include "elements/ListRows.h"

#include <algorithm>
#include <limits>

// ---- The clock the steps are worked out on ------------------------------------

std::int64_t ShowEngine::AheadClock::NowUs()
{
    return m_engine.m_clock ? m_engine.m_clock->NowUs() + aheadUs : 0;
}

void ShowEngine::AheadClock::WakeAt(std::int64_t atUs)
{
    armed = true;
    wakeUs = atUs - aheadUs;
    m_engine.Arm();
}

void ShowEngine::AheadClock::CancelWake()
{
    armed = false;
    m_engine.Arm();
}

// ---- The engine ----------------------------------------------------------------

ShowEngine::ShowEngine(ShowDocument &document) : m_doc(document), m_next{0}
{
    m_idle.start();
    connect(&m_stepper, &ShowStepper::Step, this, &ShowEngine::Play);
    // A show on beats follows the marks as they change; a mark just tapped
    // plays at once.
    connect(&m_doc, &ShowDocument::BeatsChanged, this, [this](bool tapped) {
        if (!PlaysSong() || m_stepper.Schedule().Mode() != StepMode::Beats)
            return;
        std::vector<std::int64_t> beats = m_doc.Beats();
        std::sort(beats.begin(), beats.end());
        std::int64_t until = -1;
        // A mark tapped now plays at once, and the steps of its beat follow
        // at the pace of the taps, until the next tap says where the next
        // beat falls: the beat is divided as the marks will be.
        if (tapped && beats.size() >= 2) {
            until = 2 * beats.back() - beats[beats.size() - 2];
            beats.push_back(until);
        }
        m_stepper.Reschedule(StepSchedule::Beats(m_songStartUs, std::move(beats), m_division, until), tapped);
    });
    // A show to the song that goes ends with it; a plain show goes on.
    connect(&m_doc, &ShowDocument::SongChanged, this, [this] {
        if (PlaysSong())
            Stop();
    });
}

ShowEngine::~ShowEngine()
{
    m_stepper.Stop();
    if (m_clock)
        m_clock->Stop();
}

void ShowEngine::SetClocks(ShowClocks *clocks)
{
    m_clocks = clocks ? clocks : &m_systemClocks;
}

void ShowEngine::AddOutput(ShowOutput &output)
{
    if (std::find(m_outputs.begin(), m_outputs.end(), &output) != m_outputs.end())
        return;
    m_outputs.push_back(&output);
    // It joins with the frames still to come (the window's count stays last).
    m_next.insert(m_next.end() - 1, m_firstFrame + m_frames.size());
}

void ShowEngine::RemoveOutput(ShowOutput &output)
{
    const auto it = std::find(m_outputs.begin(), m_outputs.end(), &output);
    if (it == m_outputs.end())
        return;
    m_next.erase(m_next.begin() + (it - m_outputs.begin()));
    m_outputs.erase(it);
}

void ShowEngine::SetOutputs(const std::vector<ShowOutput *> &outputs)
{
    for (ShowOutput *output : std::vector<ShowOutput *>(m_outputs))
        if (std::find(outputs.begin(), outputs.end(), output) == outputs.end())
            RemoveOutput(*output);
    for (ShowOutput *output : outputs)
        AddOutput(*output);
}

bool ShowEngine::AnyOutputOpen() const
{
    return std::any_of(m_outputs.begin(), m_outputs.end(), [](const ShowOutput *output) { return output->IsOpen(); });
}

std::int64_t ShowEngine::SongUs() const
{
    return PlaysSong() ? m_clock->SongUs() : -1;
}

std::int64_t ShowEngine::PlanUs() const
{
    if (!IsRunning())
        return -1;
    return m_song ? m_clock->SongUs() : m_clock->NowUs() - m_planOriginUs;
}

void ShowEngine::StartOrStop()
{
    if (IsRunning()) {
        Stop();
        return;
    }
    Start(0, 0);
}

void ShowEngine::StartFrom(int row, int pass)
{
    if (IsRunning())
        Stop();
    Start(row, pass);
}

void ShowEngine::Start(int row, int pass, bool live)
{
    // A show starts from the settings as typed: their typing is done.
    m_doc.FinishEdits();
    QString title, text;
    if (m_doc.StartProblem(&title, &text)) {
        emit Refused(title, text);
        return;
    }
    ShowTiming timing = m_doc.Timing();
    if (live && timing.song) {
        // A live show started by a pad runs on the live tempo, at the FPS.
        timing.song = false;
        if (timing.fps <= 0) {
            emit Refused(QStringLiteral("info"), QStringLiteral("Please set a number to FPS field!"));
            return;
        }
    }
    StepSchedule schedule = timing.schedule;
    const ListRows &rows = m_doc.Rows();
    // The steps are numbered as in a show from the first row, so that a
    // show from a later row keeps the times it has there.
    row = std::clamp(row, 0, std::max(rows.Count() - 1, 0));
    pass = std::max(pass, 0);
    std::int64_t firstStep = 1;
    if (row > 0 || pass > 0) {
        const ShowPlan plan(timing.holds, schedule);
        firstStep = plan.FirstStep(row) + pass * plan.Steps();
    }
    std::unique_ptr<ShowClock> clock;
    if (timing.song) {
        std::int64_t songAt = timing.startUs;
        if (firstStep > 1) {
            songAt = schedule.DueUs(firstStep);
            if (songAt < 0) {
                emit Refused(QStringLiteral("Music"),
                             QStringLiteral("%1 comes after the last beat mark.").arg(rows.Name(row)));
                return;
            }
            if (songAt >= timing.songUs) {
                emit Refused(QStringLiteral("Music"),
                             QStringLiteral("%1 comes after the end of the song.").arg(rows.Name(row)));
                return;
            }
        }
        QString error;
        clock = m_clocks->Song(m_doc.Audio(), songAt, timing.offsetUs, &error);
        if (!clock) {
            emit Refused(QStringLiteral("Music"), error);
            return;
        }
        m_songStartUs = timing.startUs;
        m_division = timing.division;
    } else {
        clock = m_clocks->Steady();
        const std::int64_t before = firstStep > 1 ? schedule.DueUs(firstStep - 1) : 0;
        m_planOriginUs = clock->NowUs() - before;
        schedule = StepSchedule::Fps(m_planOriginUs, timing.fps);
        // The live tempo's first beat is the show's start.
        m_tempo.Align(clock->NowUs(), 0);
    }
    // The last show's clock (and its song) goes, once whatever it is in the
    // middle of is over: it may be inside its own signal, under a box it set
    // off (a song that failed) or a loop that a step turned.
    if (m_stoppedClock)
        m_stoppedClock.release()->deleteLater();
    m_clock = std::move(clock);
    m_song = timing.song;
    connect(m_clock.get(), &ShowClock::Woken, this, &ShowEngine::Poll);
    connect(m_clock.get(), &ShowClock::Ended, this, &ShowEngine::SongEnded);
    connect(m_clock.get(), &ShowClock::Failed, this, &ShowEngine::Failed);
    m_index = row;
    m_stepInRow = 0;
    m_playedRow = -1;
    m_frames.clear();
    m_firstFrame = 0;
    m_next.assign(m_outputs.size() + 1, 0);
    m_passEnded = false;
    m_produced = firstStep - 1;
    m_live = live;
    m_cuePad = m_pendingPad = -1;
    m_cueRows.clear();
    m_ahead.armed = false;
    m_ahead.aheadUs = AheadUs();
    emit Started();
    // A song may have steps due at once (an offset, a start on a beat);
    // one of them may even end the show.
    m_stepper.Start(m_ahead, schedule, firstStep);
    if (!IsRunning())
        return;
    NoteCapacity();
}

void ShowEngine::Poll()
{
    if (!IsRunning())
        return;
    HandOver();
    if (!IsRunning())
        return;
    m_ahead.aheadUs = AheadUs();
    if (m_pendingPad >= 0 && m_clock->NowUs() + m_ahead.aheadUs >= m_pendingUs)
        BeginCue(m_pendingUs);
    m_stepper.Poll();
    if (!IsRunning())
        return;
    HandOver();
    if (IsRunning())
        Arm();
}

void ShowEngine::Play(qint64 n, qint64 passed)
{
    // Steps that came due together (the show woke late, or an output's lead
    // grew) each make their frame: every output is handed the latest one due
    // for it at its own lead, so the show stays on its schedule, and an output
    // of less lead still gets the earlier ones at their moments. After a long
    // stall only the latest steps can still be ahead of any output (leads are
    // a second at most, steps a millisecond at least): the ones before them
    // move the show on without a frame.
    constexpr qint64 kFramesKept = 4096;
    for (qint64 i = passed; i >= 0 && !m_passEnded; --i)
        Advance(n - i, i < kFramesKept);
    m_produced = n;
    HandOver();
}

void ShowEngine::Advance(std::int64_t n, bool makeFrame)
{
    const ListRows &rows = m_doc.Rows();
    const std::int64_t atUs = m_stepper.Schedule().DueUs(n);
    if (m_live) {
        // A step due when the cue began is its first: counted already.
        if (m_cuePad < 0 || atUs > m_cueStartUs)
            AdvanceCue(atUs, makeFrame);
        return;
    }
    if (m_loopFirst >= 0 && m_index > m_loopLast) {
        // The part rehearsed is over: from its first row again, with its
        // part of the song, once the event loop turns.
        m_stepper.Stop();
        QMetaObject::invokeMethod(this, [this, first = m_loopFirst, last = m_loopLast] {
            if (IsRunning() && m_loopFirst == first)
                LoopRows(first, last);
        }, Qt::QueuedConnection);
        return;
    }
    if (m_index >= rows.Count()) {
        m_index = 0;
        m_stepInRow = 0;
        m_playedRow = -1;
        if (!m_doc.Repeat()) {
            // The show ends once every output has had the pass's last frame.
            m_passEnded = true;
            m_endFrame = m_firstFrame + m_frames.size();
            Push({atUs, -1, true, {}});
            m_stepper.Stop();
            return;
        }
    }
    const Element *element = rows.At(m_index);
    if (!element)
        return;   // a row without an element (an empty list): nothing moves
    // A row's frame goes out once, at its first step, or at the first step
    // played of it when the ones before were passed by; the ticks keep the
    // link alive while it holds.
    if (makeFrame && (m_stepInRow == 0 || m_playedRow != m_index)) {
        Push({atUs, m_index, false, *element->pattern});
        m_playedRow = m_index;
    }
    if (++m_stepInRow >= element->hold) {
        ++m_index;
        m_stepInRow = 0;
    }
}

void ShowEngine::Push(const Frame &frame)
{
    m_frames.push_back(frame);
}

void ShowEngine::DropFramesFrom(std::int64_t atUs)
{
    std::size_t keep = m_frames.size();
    while (keep > 0 && m_frames[keep - 1].atUs >= atUs)
        --keep;
    if (keep == m_frames.size())
        return;
    m_frames.erase(m_frames.begin() + static_cast<std::ptrdiff_t>(keep), m_frames.end());
    const std::uint64_t end = m_firstFrame + keep;
    for (std::uint64_t &next : m_next)
        next = std::min(next, end);
    if (m_passEnded && m_endFrame >= end) {
        // The pass's end is taken back: the steps go on.
        m_passEnded = false;
        m_stepper.Start(m_ahead, m_stepper.Schedule(), m_produced + 1);
    }
}

std::int64_t ShowEngine::QuantizedStart() const
{
    const std::int64_t now = m_clock->NowUs();
    const StepSchedule &steps = m_stepper.Schedule();
    switch (m_quantize) {
    case Quantize::Off:
        return now;
    case Quantize::Step: {
        // The first step at or after now.
        std::int64_t n = steps.StepsDueBy(now);
        if (steps.DueUs(n) != now)
            ++n;
        const std::int64_t due = steps.DueUs(n);
        return due >= 0 ? due : now;
    }
    case Quantize::Beat:
    case Quantize::Bar:
        break;
    }
    // On the song's marks while a show plays to a song (the show's clock
    // reads them as they are), else on the live tempo.
    std::vector<std::int64_t> marks;
    BeatGrid beats = m_tempo.Grid();
    if (m_song) {
        marks = m_doc.Beats();
        std::sort(marks.begin(), marks.end());
        beats = BeatGrid::Marks(marks);
    }
    return QuantizedStartUs(m_quantize, now, beats, StepGrid(), m_beatsPerBar);
}

void ShowEngine::SetQuantize(Quantize quantize, int beatsPerBar)
{
    m_quantize = quantize;
    m_beatsPerBar = std::max(beatsPerBar, 1);
}

void ShowEngine::FirePad(int pad)
{
    if (pad < 0 || pad >= kPadCount)
        return;
    if (!IsRunning()) {
        Start(0, 0, true);
        if (!IsRunning())
            return;
        m_pendingPad = pad;
        BeginCue(m_clock->NowUs());
    } else {
        m_pendingPad = pad;
        m_pendingUs = QuantizedStart();
        if (m_clock->NowUs() + m_ahead.aheadUs >= m_pendingUs)
            BeginCue(m_pendingUs);
    }
    HandOver();
    Arm();
}

void ShowEngine::ReleasePad(int pad)
{
    if (!IsRunning())
        return;
    if (m_pendingPad == pad && m_doc.Pads().Pad(pad).mode == CueMode::WhileHeld)
        m_pendingPad = -1;   // let go before it began
    if (m_live && m_cuePad == pad && m_cueMode == CueMode::WhileHeld) {
        EndCue(m_clock->NowUs());
        HandOver();
        Arm();
    }
}

void ShowEngine::StartLive()
{
    if (IsRunning())
        return;
    Start(0, 0, true);
}

void ShowEngine::BeginCue(std::int64_t atUs)
{
    const int pad = m_pendingPad;
    m_pendingPad = -1;
    const Cue &cue = m_doc.Pads().Pad(pad);
    DropFramesFrom(atUs);
    m_live = true;
    m_cuePad = pad;
    m_cueMode = cue.mode;
    m_cueRows = m_doc.Pads().PlayableRows(pad, m_doc.Rows().List());
    m_cueIndex = 0;
    m_cueStepInRow = 0;
    m_cueRowShown = false;
    m_cueStartUs = atUs;
    // Its first row is seen at its start, whether or not a step falls there.
    AdvanceCue(atUs);
    if (!m_frames.empty() && m_frames.back().atUs == atUs && m_frames.back().pad == kNoPadChange)
        m_frames.back().pad = m_cuePad >= 0 ? m_cuePad : -1;
    const StepSchedule steps = m_stepper.Schedule();
    if (steps.Mode() == StepMode::Fps && steps.Paced() && m_cuePad >= 0) {
        // At a frame rate the steps count from the cue's start: its first row
        // gets its whole step, never just what was left of the step it was
        // fired in (a millisecond, and passed over for the next frame).
        m_produced = 0;
        m_stepper.Start(m_ahead, StepSchedule::Fps(atUs, steps.FramesPerSecond()), 1);
        return;
    }
    // On beats the steps stay on the marks: those already worked out after
    // its start are the cue's now.
    for (std::int64_t n = steps.StepsDueBy(atUs) + 1; n <= m_produced; ++n)
        AdvanceCue(steps.DueUs(n));
}

void ShowEngine::EndCue(std::int64_t atUs)
{
    DropFramesFrom(atUs);
    m_cuePad = -1;
    m_cueRows.clear();
    Frame dark{atUs, -1, false, {}};
    dark.pad = -1;
    Push(dark);
}

void ShowEngine::AdvanceCue(std::int64_t atUs, bool makeFrame)
{
    if (m_cuePad < 0)
        return;   // dark, waiting for a pad
    const ListRows &rows = m_doc.Rows();
    // Rows deleted since the pad fired are passed over.
    while (m_cueIndex < m_cueRows.size() && !rows.Of(m_cueRows[m_cueIndex]))
        ++m_cueIndex;
    if (m_cueIndex >= m_cueRows.size()) {
        if (m_cueMode == CueMode::Once || m_cueRows.empty()) {
            EndCue(atUs);
            return;
        }
        m_cueIndex = 0;   // over and over
        m_cueStepInRow = 0;
        m_cueRowShown = false;
        while (m_cueIndex < m_cueRows.size() && !rows.Of(m_cueRows[m_cueIndex]))
            ++m_cueIndex;
        if (m_cueIndex >= m_cueRows.size()) {
            EndCue(atUs);
            return;
        }
    }
    const Element *element = rows.Of(m_cueRows[m_cueIndex]);
    if (makeFrame && (m_cueStepInRow == 0 || !m_cueRowShown)) {
        Push({atUs, rows.Row(element), false, *element->pattern});
        m_cueRowShown = true;
    }
    if (++m_cueStepInRow >= element->hold) {
        ++m_cueIndex;
        m_cueStepInRow = 0;
        m_cueRowShown = false;
    }
}

void ShowEngine::TapLiveTempo()
{
    m_tempo.Tap(IsRunning() ? m_clock->NowUs() : m_idle.nsecsElapsed() / 1000);
}

void ShowEngine::SetLiveBpm(double bpm)
{
    m_tempo.SetBpm(bpm, IsRunning() ? m_clock->NowUs() : m_idle.nsecsElapsed() / 1000);
}

void ShowEngine::AlignLiveBeat(double beat)
{
    m_tempo.Align(IsRunning() ? m_clock->NowUs() : m_idle.nsecsElapsed() / 1000, beat);
}

void ShowEngine::LoopRows(int first, int last)
{
    if (IsRunning())
        Stop();
    m_loopFirst = std::max(first, 0);
    m_loopLast = std::max(last, m_loopFirst);
    Start(m_loopFirst, 0);
    if (!IsRunning())
        m_loopFirst = m_loopLast = -1;
}

std::int64_t ShowEngine::AheadUs() const
{
    std::int64_t ahead = 0;   // the window sees each row at its moment
    for (const ShowOutput *output : m_outputs)
        ahead = std::max(ahead, output->LeadUs());
    return ahead;
}

void ShowEngine::HandOver()
{
    if (!IsRunning())
        return;
    const std::int64_t now = m_clock->NowUs();
    const std::uint64_t end = m_firstFrame + m_frames.size();
    // The latest of the frames from `next` on that is due now for an output
    // of this lead; `end` when none is.
    auto latestDue = [&](std::uint64_t next, std::int64_t leadUs) {
        std::uint64_t latest = end;
        for (std::uint64_t i = next; i < end && m_frames[i - m_firstFrame].atUs - leadUs <= now; ++i)
            latest = i;
        return latest;
    };
    for (std::size_t o = 0; o < m_outputs.size(); ++o) {
        const std::uint64_t latest = latestDue(m_next[o], m_outputs[o]->LeadUs());
        if (latest == end)
            continue;
        std::uint64_t passed = 0;
        for (std::uint64_t i = m_next[o]; i < latest; ++i)
            passed += m_frames[i - m_firstFrame].end ? 0 : 1;
        if (passed > 0)
            m_outputs[o]->PassedBy(passed);
        m_next[o] = latest + 1;
        const Frame &frame = m_frames[latest - m_firstFrame];
        if (!frame.end)
            m_outputs[o]->SendFrame(frame.pattern);
    }
    // The window last: it hears of each row at the moment it is seen.
    std::uint64_t &window = m_next.back();
    const std::uint64_t latest = latestDue(window, 0);
    if (latest != end) {
        // A cue that began or ended among the frames passed by still counts.
        int pad = kNoPadChange;
        for (std::uint64_t i = window; i <= latest; ++i)
            if (m_frames[i - m_firstFrame].pad != kNoPadChange)
                pad = m_frames[i - m_firstFrame].pad;
        window = latest + 1;
        const Frame frame = m_frames[latest - m_firstFrame];
        if (pad != kNoPadChange)
            emit PadPlaying(pad);
        if (!IsRunning())
            return;
        if (frame.row >= 0)
            emit RowPlayed(frame.row);
        else if (!frame.end)
            emit WentDark();
        if (!IsRunning())
            return;
    }
    // What every output has had is done with.
    const std::uint64_t done = *std::min_element(m_next.begin(), m_next.end());
    while (m_firstFrame < done && !m_frames.empty()) {
        m_frames.pop_front();
        ++m_firstFrame;
    }
    if (m_passEnded && done > m_endFrame)
        Stop();
}

void ShowEngine::Arm()
{
    if (!IsRunning())
        return;
    std::int64_t wake = m_ahead.armed ? m_ahead.wakeUs : std::numeric_limits<std::int64_t>::max();
    if (m_pendingPad >= 0)
        wake = std::min(wake, m_pendingUs - m_ahead.aheadUs);
    const std::uint64_t end = m_firstFrame + m_frames.size();
    for (std::size_t c = 0; c < m_next.size(); ++c) {
        if (m_next[c] >= end)
            continue;
        const std::int64_t lead = c < m_outputs.size() ? m_outputs[c]->LeadUs() : 0;
        wake = std::min(wake, m_frames[m_next[c] - m_firstFrame].atUs - lead);
    }
    if (wake == std::numeric_limits<std::int64_t>::max())
        m_clock->CancelWake();
    else
        m_clock->WakeAt(wake);
}

void ShowEngine::Stop()
{
    if (!IsRunning())
        return;
    m_stepper.Stop();
    m_clock->Stop();
    m_clock->disconnect(this);
    // The clock may be inside the very signal that stopped the show (the
    // song's end): it is kept until the next show replaces it.
    m_stoppedClock = std::move(m_clock);
    m_song = false;
    m_frames.clear();
    const bool wasLive = m_live && m_cuePad >= 0;
    m_live = false;
    m_cuePad = m_pendingPad = -1;
    m_cueRows.clear();
    m_loopFirst = m_loopLast = -1;
    // A stopped beam must stop now, not once the queue has drained.
    for (ShowOutput *output : m_outputs) {
        output->DiscardQueued();
        output->ShowStopped();
    }
    if (wasLive)
        emit PadPlaying(-1);
    emit Stopped();
}

void ShowEngine::SongEnded()
{
    // The steps due by the song's last moment still go out.
    Poll();
    Stop();
}

void ShowEngine::Failed(const QString &reason)
{
    Stop();
    emit Refused(QStringLiteral("Music"), reason);
}

void ShowEngine::Blackout()
{
    if (IsRunning())
        Stop();
    else
        for (ShowOutput *output : m_outputs)
            output->DiscardQueued();
    for (ShowOutput *output : m_outputs)
        output->SendFrame(LinePattern{});
    emit BlackedOut();
}

void ShowEngine::NoteCapacity()
{
    if (!IsRunning())
        return;
    const int peak = m_stepper.Schedule().PeakStepsPerSecond();
    for (ShowOutput *output : m_outputs)
        output->NoteCapacity(peak);
}

void ShowEngine::TestRow(int row)
{
    if (!AnyOutputOpen()) {
        emit Refused(QStringLiteral("ERROR"), QStringLiteral("The com port is not connected!"));
        return;
    }
    const Element *element = m_doc.Rows().At(row);
    if (!element) {
        emit Refused(QStringLiteral("ERROR"), QStringLiteral("None selected!"));
        return;
    }
    for (ShowOutput *output : m_outputs)
        output->SendFrame(*element->pattern);
    emit RowTested(row);
}
