#pragma once

#include "StepSchedule.h"

#include <QObject>

#include <cstdint>

class ShowClock;

// Runs a schedule on a clock: each time it is polled it says which step is
// due now. A step that comes late (a busy or stalled machine) is not made
// up: the next step sent is the one due now, the steps between are passed
// by, and the show keeps to its schedule instead of staying late or sending
// a burst. Unpaced (above 1000 FPS), every poll is the next step.
//
// Whoever runs it connects the clock's Woken to Poll (the window routes it
// through its show slot); the stepper asks the clock to wake it for the next
// step.
class ShowStepper : public QObject
{
    Q_OBJECT
public:
    // Starts stepping `schedule` on `clock` (which must outlive the run) at
    // step `firstStep` (the ones before it count as sent) and polls once: a
    // step already due goes at once (unpaced: at the next turn of the event
    // loop).
    void Start(ShowClock &clock, const StepSchedule &schedule, std::int64_t firstStep = 1);
    // No more steps; the clock is left as it is.
    void Stop();
    // The steps change while the show runs (beat marks tapped or edited):
    // the steps due by now count as sent, except that with `playDueNow` the
    // latest of them is still to come (a beat just tapped plays at once).
    void Reschedule(const StepSchedule &schedule, bool playDueNow);
    bool IsRunning() const { return m_clock != nullptr; }
    const StepSchedule &Schedule() const { return m_schedule; }

public slots:
    void Poll();

signals:
    // The step due now: 1, 2, ...; `passed` steps before it came late and
    // were passed by.
    void Step(qint64 n, qint64 passed);

private:
    void Arm();

    ShowClock *m_clock = nullptr;
    StepSchedule m_schedule;
    std::int64_t m_sent = 0;
};
