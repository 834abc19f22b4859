#include "ShowTiming.h"

QStringList StepsPerBeatChoices()
{
    return {QStringLiteral("½"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
            QStringLiteral("4"), QStringLiteral("6"), QStringLiteral("8")};
}

BeatDivision DivisionOf(const QString &choice)
{
    if (choice == QStringLiteral("½"))
        return {1, 2};
    bool ok = false;
    const int steps = choice.toInt(&ok);
    if (!ok || !StepsPerBeatChoices().contains(choice))
        return {};
    return {steps, 1};
}

QString DivisionText(BeatDivision division)
{
    if (division.beats == 2 && division.steps == 1)
        return QStringLiteral("½ step per beat");
    if (division.steps == 1)
        return QStringLiteral("1 step per beat");
    return QStringLiteral("%1 steps per beat").arg(division.steps);
}

int ParseFps(const QString &text)
{
    bool ok = false;
    const int fps = text.toInt(&ok, 10);
    // 0 and below give no rate a show could run at.
    return ok && fps > 0 ? fps : 0;
}

bool ParseOffsetMs(const QString &text, int *ms)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    if (ok)
        *ms = value;
    return ok;
}

QString MinutesAndTenths(std::int64_t us)
{
    const std::int64_t tenths = (std::max<std::int64_t>(us, 0) + 50'000) / 100'000;
    return QStringLiteral("%1:%2.%3")
        .arg(tenths / 600)
        .arg(tenths / 10 % 60, 2, 10, QLatin1Char('0'))
        .arg(tenths % 10);
}

QString ShowLengthText(const ShowPlan &plan, const ShowTiming &timing)
{
    const std::int64_t steps = plan.Steps();
    const StepSchedule &schedule = plan.Schedule();
    if (schedule.Mode() == StepMode::Fps) {
        if (timing.fps <= 0)
            return QStringLiteral("%1 steps; set a number to FPS").arg(steps);
        // Each row lasts its hold in steps, each step 1/FPS.
        const std::int64_t us = (steps * 1'000'000 + timing.fps / 2) / timing.fps;
        return QStringLiteral("%1 at %2 FPS").arg(MinutesAndTenths(us)).arg(timing.fps);
    }
    const QString division = DivisionText(timing.division);
    if (schedule.StepCount() == 0)
        return QStringLiteral("%1 steps at %2; no beat marks yet").arg(steps).arg(division);
    if (schedule.StepCount() < steps)
        return QStringLiteral("%1 steps at %2, but the beat marks give only %3").arg(steps).arg(division)
            .arg(schedule.StepCount() == 1 ? QStringLiteral("1 step") : QStringLiteral("%1 steps").arg(schedule.StepCount()));
    std::int64_t us = 0;
    if (steps > 0) {
        // The last row lasts to the step after it, or to the song's end
        // when the marks stop there.
        std::int64_t end = plan.EndUs(plan.Rows() - 1);
        if (end < 0)
            end = std::max(timing.songUs, plan.StartUs(plan.Rows() - 1));
        us = end - plan.StartUs(0);
    }
    return QStringLiteral("%1 steps, %2 s at %3").arg(steps).arg(QString::number(us / 1e6, 'f', 1), division);
}
