#include "ShowEngine.h"

#include "ShowOutput.h"
#include "ShowPlan.h"
#include "ShowTiming.h"
#include "base/MessageBox.h"
#include "editor/EditedLine.h"
#include "elements/Element.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include <algorithm>

ShowEngine::ShowEngine(const Widgets &widgets, const ElementList &elements, EditedLine &line, ShowOutput &output)
    : m_ui(widgets), m_elements(elements), m_line(line), m_output(output)
{
    connect(&m_stepper, &ShowStepper::Step, this, &ShowEngine::Play);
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

std::vector<int> ShowEngine::Holds() const
{
    std::vector<int> holds(static_cast<std::size_t>(m_ui.list->count()), 1);
    for (std::size_t row = 0; row < holds.size(); ++row)
        if (const Element *element = m_elements.Find(m_ui.list->item(static_cast<int>(row))))
            holds[row] = element->hold;
    return holds;
}

void ShowEngine::Start(int row, int pass)
{
    const SongRequest song = m_songSource ? m_songSource() : SongRequest();
    if (song.kind == SongRequest::Kind::Refused)
        return;
    int fps = 0;
    if (song.kind == SongRequest::Kind::None || song.mode == StepMode::Fps) {
        bool ok = false;
        fps = m_ui.fps->text().toInt(&ok, 10);
        // 0 and below give no rate a show could run at.
        if (!ok || fps <= 0) {
            ShowInformation(m_ui.window, QStringLiteral("info"), QStringLiteral("Please set a number to FPS field!"));
            return;
        }
    }
    const bool toSong = song.kind == SongRequest::Kind::Song;
    StepSchedule schedule = ScheduleFor(song, fps);
    // The steps are numbered as in a show from the first row, so that a
    // show from a later row keeps the times it has there.
    row = std::clamp(row, 0, std::max(m_ui.list->count() - 1, 0));
    pass = std::max(pass, 0);
    std::int64_t firstStep = 1;
    if (row > 0 || pass > 0) {
        const ShowPlan plan(Holds(), schedule);
        firstStep = plan.FirstStep(row) + pass * plan.Steps();
    }
    std::unique_ptr<ShowClock> clock;
    if (toSong) {
        std::int64_t songAt = song.startUs;
        if (firstStep > 1) {
            songAt = schedule.DueUs(firstStep);
            const QListWidgetItem *item = m_ui.list->item(row);
            const QString name = item ? item->text() : QString();
            if (songAt < 0) {
                ShowInformation(m_ui.window, QStringLiteral("Music"),
                                QStringLiteral("%1 comes after the last beat mark.").arg(name));
                return;
            }
            if (songAt >= song.songUs) {
                ShowInformation(m_ui.window, QStringLiteral("Music"),
                                QStringLiteral("%1 comes after the end of the song.").arg(name));
                return;
            }
        }
        QString error;
        clock = m_clocks->Song(song.audio, songAt, song.offsetUs, &error);
        if (!clock) {
            ShowInformation(m_ui.window, QStringLiteral("Music"), error);
            return;
        }
        m_songStartUs = song.startUs;
        m_division = song.division;
    } else {
        clock = m_clocks->Steady();
        const std::int64_t before = firstStep > 1 ? schedule.DueUs(firstStep - 1) : 0;
        m_planOriginUs = clock->NowUs() - before;
        schedule = StepSchedule::Fps(m_planOriginUs, fps);
    }
    m_stoppedClock.reset();   // the last show's clock (and its song) goes
    m_clock = std::move(clock);
    m_song = toSong;
    connect(m_clock.get(), &ShowClock::Woken, this, &ShowEngine::StepDue);
    connect(m_clock.get(), &ShowClock::Ended, this, &ShowEngine::SongEnded);
    connect(m_clock.get(), &ShowClock::Failed, this, &ShowEngine::Failed);
    m_index = row;
    m_stepInRow = 0;
    m_playedRow = -1;
    m_ui.showButton->setText(QStringLiteral("STOP!"));
    // A song may have steps due at once (an offset, a start on a beat);
    // one of them may even end the show.
    m_stepper.Start(*m_clock, schedule, firstStep);
    if (!IsRunning())
        return;
    NoteCapacity();
    emit Started();
}

void ShowEngine::Step()
{
    m_stepper.Poll();
}

void ShowEngine::Play(qint64 n, qint64 passed)
{
    Q_UNUSED(n)
    // Steps that came late are passed by, rows and all, so that the show
    // stays on its schedule; only the step due now is played.
    for (qint64 i = 0; i < passed; ++i)
        if (!Advance(false))
            return;
    Advance(true);
}

bool ShowEngine::Advance(bool play)
{
    if (m_index >= m_ui.list->count()) {
        m_index = 0;
        m_stepInRow = 0;
        m_playedRow = -1;
        if (!m_ui.repeat->isChecked()) {
            Stop();
            return false;
        }
    }
    QListWidgetItem *item = m_ui.list->item(m_index);
    Element *element = m_elements.Find(item);
    if (!element)
        return true;   // a row without an element (an empty list): nothing moves
    // A row's frame goes out once, at its first step, or at the step due
    // now when the ones before it were passed by; the ticks keep the link
    // alive while it holds.
    if (play && (m_stepInRow == 0 || m_playedRow != m_index))
        PlayRow(item, element);
    if (++m_stepInRow >= element->hold) {
        ++m_index;
        m_stepInRow = 0;
    }
    return true;
}

void ShowEngine::PlayRow(QListWidgetItem *item, Element *element)
{
    m_output.SendLineFrame(*element->pattern);
    m_ui.current->setText(item->text());
    m_line.PointAt(element);
    m_playedRow = m_index;
    emit RowPlayed(m_index);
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
    m_ui.showButton->setText(QStringLiteral("Show List"));
    // A stopped beam must stop now, not once the queue has drained.
    m_output.DiscardQueued();
    m_line.PointAtCurrentRow();
    // "Current:" names what the strip edits again, as the show leaves it.
    const Element *element = m_line.Current();
    m_ui.current->setText(element ? element->item->text() : QStringLiteral("none"));
    emit Stopped();
}

void ShowEngine::SongEnded()
{
    // The steps due by the song's last moment still go out.
    m_stepper.Poll();
    Stop();
}

void ShowEngine::Failed(const QString &reason)
{
    Stop();
    ShowInformation(m_ui.window, QStringLiteral("Music"), reason);
}

void ShowEngine::Blackout()
{
    if (IsRunning())
        Stop();
    else
        m_output.DiscardQueued();
    m_output.SendLineFrame(LinePattern{});
    m_ui.current->setText(QStringLiteral("none"));
}

void ShowEngine::BeatsChanged(const std::vector<std::int64_t> &beatsUs, bool tapped)
{
    if (!PlaysSong() || m_stepper.Schedule().Mode() != StepMode::Beats)
        return;
    m_stepper.Reschedule(StepSchedule::Beats(m_songStartUs, beatsUs, m_division), tapped);
}

void ShowEngine::NoteCapacity()
{
    if (IsRunning())
        m_output.NoteCapacity(m_stepper.Schedule().PeakStepsPerSecond());
}

void ShowEngine::TestSelected()
{
    if (!m_output.IsOpen()) {
        ShowInformation(m_ui.window, QStringLiteral("ERROR"), QStringLiteral("The com port is not connected!"));
        return;
    }
    QListWidgetItem *item = m_ui.list->currentItem();
    Element *element = m_elements.Find(item);
    if (!element) {
        ShowInformation(m_ui.window, QStringLiteral("ERROR"), QStringLiteral("None selected!"));
        return;
    }
    m_output.SendLineFrame(*element->pattern);
    m_ui.current->setText(item->text());
}
