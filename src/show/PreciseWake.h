#pragma once

#include <QObject>

#include <cstdint>
#include <memory>

// A wake-up to the tenth of a millisecond, for the song clock, whose frames
// are to meet the sound to within a millisecond: a Qt timer counts whole
// milliseconds and, rounded up so as never to come early, comes up to one
// late. On Linux a timer of the kernel's (timerfd) that the event loop
// watches; elsewhere a precise Qt timer.
class PreciseWake : public QObject
{
    Q_OBJECT
public:
    PreciseWake();
    ~PreciseWake() override;

    // Emits Woken once `us` microseconds have passed from now (at once, from
    // the event loop, when none are left). A later call replaces it.
    void WakeIn(std::int64_t us);
    void Cancel();

signals:
    void Woken();

private:
    struct System;
    std::unique_ptr<System> m_system;
};
