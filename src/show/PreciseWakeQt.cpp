#include "PreciseWake.h"

#include "ShowClock.h"

#include <QTimer>

struct PreciseWake::System
{
    QTimer timer;
};

PreciseWake::PreciseWake() : m_system(std::make_unique<System>())
{
    m_system->timer.setTimerType(Qt::PreciseTimer);
    m_system->timer.setSingleShot(true);
    connect(&m_system->timer, &QTimer::timeout, this, &PreciseWake::Woken);
}

PreciseWake::~PreciseWake() = default;

void PreciseWake::WakeIn(std::int64_t us)
{
    m_system->timer.start(WaitMs(us, 0));
}

void PreciseWake::Cancel()
{
    m_system->timer.stop();
}
