#include "ShowPlan.h"

#include <algorithm>

ShowPlan::ShowPlan(const std::vector<int> &holds, const StepSchedule &schedule) : m_schedule(schedule)
{
    m_first.reserve(holds.size() + 1);
    std::int64_t step = 1;
    for (int hold : holds) {
        m_first.push_back(step);
        step += std::max(hold, 1);
    }
    m_first.push_back(step);
}

std::int64_t ShowPlan::StartUs(int row) const
{
    return m_schedule.DueUs(FirstStep(row));
}

std::int64_t ShowPlan::EndUs(int row) const
{
    return m_schedule.DueUs(FirstStep(row + 1));
}

int ShowPlan::RowAt(std::int64_t us) const
{
    const std::int64_t step = m_schedule.StepsDueBy(us);   // the step playing at `us`
    if (step < 1 || step > Steps())
        return -1;
    return RowOfStep(step);
}

int ShowPlan::RowOfStep(std::int64_t step) const
{
    // The last row whose first step is at or before it.
    const auto it = std::upper_bound(m_first.begin(), m_first.end(), step);
    return static_cast<int>(it - m_first.begin()) - 1;
}
