#pragma once

#include "StepSchedule.h"

#include <cstdint>
#include <vector>

// When each row of one pass of a show plays, from the rows' holds and the
// schedule of its steps: row r plays steps First(r) to First(r) + hold - 1
// (1-based, as the schedule counts them), from the first of them until the
// next row's first. A pure function of its inputs, for the timeline, the
// show's length and the animation export.
class ShowPlan
{
public:
    ShowPlan(const std::vector<int> &holds, const StepSchedule &schedule);

    int Rows() const { return static_cast<int>(m_first.size()) - 1; }
    // Steps of one pass: the rows' holds added up.
    std::int64_t Steps() const { return m_first.back() - 1; }
    std::int64_t FirstStep(int row) const { return m_first[static_cast<std::size_t>(row)]; }
    // When the row comes and when the next one does (the pass's end after
    // the last row); -1 when the schedule has no such step (past the last
    // beat mark).
    std::int64_t StartUs(int row) const;
    std::int64_t EndUs(int row) const;
    // The row playing at `us`; -1 before the first and after the pass.
    int RowAt(std::int64_t us) const;
    // The row that plays step `step` of the pass (1 to Steps()).
    int RowOfStep(std::int64_t step) const;
    const StepSchedule &Schedule() const { return m_schedule; }

private:
    StepSchedule m_schedule;
    std::vector<std::int64_t> m_first;   // first step of each row, and one past the last
};
