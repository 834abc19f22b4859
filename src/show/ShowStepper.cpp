#include "ShowStepper.h"

#include "ShowClock.h"

#include <algorithm>

void ShowStepper::Start(ShowClock &clock, const StepSchedule &schedule, std::int64_t firstStep)
{
    m_clock = &clock;
    m_schedule = schedule;
    m_sent = std::max<std::int64_t>(firstStep, 1) - 1;
    // Unpaced, the first step too waits for the event loop, as the rest do.
    if (m_schedule.Paced())
        Poll();
    else
        Arm();
}

void ShowStepper::Stop()
{
    if (m_clock)
        m_clock->CancelWake();
    m_clock = nullptr;
}

void ShowStepper::Reschedule(const StepSchedule &schedule, bool playDueNow)
{
    if (!m_clock)
        return;
    m_schedule = schedule;
    const std::int64_t due = m_schedule.StepsDueBy(m_clock->NowUs());
    if (!m_clock)   // reading the clock ended the show
        return;
    m_sent = playDueNow && due > 0 ? due - 1 : due;
    Poll();
}

void ShowStepper::Poll()
{
    if (!m_clock)
        return;
    const std::int64_t due = m_schedule.Paced() ? m_schedule.StepsDueBy(m_clock->NowUs()) : m_sent + 1;
    if (!m_clock)   // reading the clock ended the show
        return;
    if (due > m_sent) {
        const std::int64_t passed = due - m_sent - 1;
        m_sent = due;
        emit Step(due, passed);
        if (!m_clock)   // the step ended the show
            return;
    }
    Arm();
}

void ShowStepper::Arm()
{
    const std::int64_t next = m_schedule.DueUs(m_sent + 1);
    // Past the last beat there is nothing to wait for: the song's end is
    // the clock's to say.
    if (next < 0)
        m_clock->CancelWake();
    else
        m_clock->WakeAt(next);
}
