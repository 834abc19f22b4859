#include "MusicShow.h"

namespace {
// With no step to come (past the last beat), the song's end is still awaited.
constexpr int kIdleCheckMs = 50;
} // namespace

MusicShow::MusicShow(QObject *parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &MusicShow::tick);
    connect(&m_player, &MusicPlayer::Ended, this, [this] {
        if (!m_running)
            return;
        // The steps due by the song's last moment still go out.
        tick();
        if (!m_running)
            return;
        Stop();
        emit SongEnded();
    });
    connect(&m_player, &MusicPlayer::Failed, this, [this](const QString &reason) {
        if (!m_running)
            return;
        Stop();
        emit Failed(reason);
    });
}

bool MusicShow::Start(std::shared_ptr<const AudioData> audio, std::int64_t startUs, std::int64_t offsetUs,
                      const MusicSchedule &schedule, QString *error)
{
    Stop();
    if (!m_player.Play(std::move(audio), startUs, error))
        return false;
    m_schedule = schedule;
    m_offsetUs = offsetUs;
    m_sent = 0;
    m_running = true;
    tick();
    return true;
}

void MusicShow::Stop()
{
    m_running = false;
    m_timer.stop();
    m_player.Stop();
}

void MusicShow::tick()
{
    if (!m_running)
        return;
    const std::int64_t due = m_schedule.StepsDueBy(ShowClockUs(m_player.ClockUs(), m_offsetUs));
    if (due > m_sent) {
        m_sent = due;
        emit Step(due);
        if (!m_running)   // the step ended the show
            return;
    }
    arm();
}

void MusicShow::arm()
{
    const std::int64_t next = m_schedule.DueUs(m_sent + 1);
    if (next < 0) {
        m_timer.start(kIdleCheckMs);
        return;
    }
    const std::int64_t wait = next - ShowClockUs(m_player.ClockUs(), m_offsetUs);
    // Rounded up: a step never goes out before its time.
    m_timer.start(wait <= 0 ? 0 : static_cast<int>((wait + 999) / 1000));
}
