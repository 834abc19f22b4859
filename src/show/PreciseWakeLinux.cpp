#include "PreciseWake.h"

#include "ShowClock.h"

#include <QSocketNotifier>
#include <QTimer>

#include <sys/timerfd.h>
#include <unistd.h>

#include <cstdint>

struct PreciseWake::System
{
    int timer = -1;
    QSocketNotifier *notifier = nullptr;
    QTimer fallback;   // when the system has no timer to spare

    // Takes what the timer has to say, so that it says it once.
    void Drain() const
    {
        std::uint64_t expired = 0;
        [[maybe_unused]] const ssize_t n = ::read(timer, &expired, sizeof expired);
    }
};

PreciseWake::PreciseWake() : m_system(std::make_unique<System>())
{
    m_system->fallback.setTimerType(Qt::PreciseTimer);
    m_system->fallback.setSingleShot(true);
    connect(&m_system->fallback, &QTimer::timeout, this, &PreciseWake::Woken);
    m_system->timer = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_system->timer < 0)
        return;
    m_system->notifier = new QSocketNotifier(m_system->timer, QSocketNotifier::Read, this);
    connect(m_system->notifier, &QSocketNotifier::activated, this, [this] {
        m_system->Drain();
        emit Woken();
    });
}

PreciseWake::~PreciseWake()
{
    delete m_system->notifier;
    if (m_system->timer >= 0)
        ::close(m_system->timer);
}

void PreciseWake::WakeIn(std::int64_t us)
{
    if (m_system->timer < 0) {
        m_system->fallback.start(WaitMs(us, 0));
        return;
    }
    // A zero time would disarm the timer: a nanosecond is "at once".
    const std::int64_t ns = us > 0 ? us * 1000 : 1;
    itimerspec when{};
    when.it_value.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
    when.it_value.tv_nsec = static_cast<long>(ns % 1'000'000'000);
    ::timerfd_settime(m_system->timer, 0, &when, nullptr);
}

void PreciseWake::Cancel()
{
    m_system->fallback.stop();
    if (m_system->timer < 0)
        return;
    const itimerspec never{};
    ::timerfd_settime(m_system->timer, 0, &never, nullptr);
    // One that went off but was not yet seen is not seen at all.
    m_system->Drain();
}
