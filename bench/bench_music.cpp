// A show to music against the audio clock, and beat detection.
//
// Shows: a generated song plays through a PulseAudio null sink started here
// (no sound card) while the music show steps at 30 and 60 FPS. The audio
// clock is the sink's own: start + processedUSecs, read at the moment each
// step comes; a step's error is that reading less the step's due time
// (positive: late). Printed: mean, p99 of |error|, and the mean in the first
// and in the last minute (their difference is drift). Beside it, in the same
// run on the same sink, the bare sink clock: a loop polling processedUSecs
// every millisecond that steps as soon as it reaches the due time, the best
// a poll of that clock can do.
//
// Beats: generated click tracks over noise, as the window loads them (WAV
// and FLAC): steady ones from 90 to 160 BPM, one speeding up from 100 to
// 140 BPM half-way and one slowing down, and waltzes (3/4, each bar's first
// click accented); F-measure within +-50 ms. Then the time detection takes
// on the whole song of the show part.
//
//   bench_music [seconds of song (default 180; 0: the beats alone, on a
//   180 s song)]

#include "BenchSupport.h"

#include "SongSupport.h"
#include "SoundServer.h"
#include "sound/BeatDetect.h"
#include "show/ShowStepper.h"
#include "show/SongClock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>

using namespace lumiplex_bench;
using namespace lumiplex_test;

namespace {

struct Errors
{
    double mean = 0, p99 = 0, firstMinute = 0, lastMinute = 0;
    std::size_t steps = 0;
};

// `steps`: step number and the audio clock when it came.
Errors errorsOf(const std::vector<std::pair<std::int64_t, std::int64_t>> &steps, const StepSchedule &schedule,
                double songUs)
{
    Errors e;
    std::vector<double> absolute;
    double sum = 0, first = 0, last = 0;
    int nFirst = 0, nLast = 0;
    for (const auto &[n, clock] : steps) {
        const double due = static_cast<double>(schedule.DueUs(n));
        const double error = (static_cast<double>(clock) - due) / 1000.0;   // ms; positive: late
        sum += error;
        absolute.push_back(std::fabs(error));
        if (due < 60e6) {
            first += error;
            ++nFirst;
        } else if (due >= songUs - 60e6) {
            last += error;
            ++nLast;
        }
    }
    e.steps = steps.size();
    if (e.steps == 0)
        return e;
    e.mean = sum / e.steps;
    e.p99 = percentile(absolute, 0.99);
    e.firstMinute = nFirst ? first / nFirst : 0;
    e.lastMinute = nLast ? last / nLast : 0;
    return e;
}

void showRun(const std::shared_ptr<const AudioData> &song, int fps)
{
    const StepSchedule schedule = StepSchedule::Fps(0, fps);
    SongClock show;
    ShowStepper stepper;
    QObject::connect(&show, &ShowClock::Woken, &stepper, &ShowStepper::Poll);
    std::vector<std::pair<std::int64_t, std::int64_t>> ours, bare;
    QObject::connect(&stepper, &ShowStepper::Step,
                     [&](qint64 n, qint64) { ours.emplace_back(n, show.Player().SinkClockUs()); });

    // The bare loop: the sink's own clock, polled every millisecond.
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    poll.setInterval(1);
    std::int64_t bareSent = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const std::int64_t clock = show.Player().SinkClockUs();
        const std::int64_t due = schedule.StepsDueBy(clock);
        if (due > bareSent) {
            bareSent = due;
            bare.emplace_back(due, clock);
        }
    });

    QEventLoop loop;
    QObject::connect(&show, &ShowClock::Ended, &loop, &QEventLoop::quit);
    QObject::connect(&show, &ShowClock::Failed, &loop, [&](const QString &why) {
        std::fprintf(stderr, "the show failed: %s\n", qPrintable(why));
        loop.quit();
    });
    QString error;
    QElapsedTimer wall;
    wall.start();
    if (!show.Play(song, 0, 0, &error)) {
        std::fprintf(stderr, "cannot play: %s\n", qPrintable(error));
        return;
    }
    stepper.Start(show, schedule);
    poll.start();
    loop.exec();
    poll.stop();

    const double songUs = static_cast<double>(song->DurationUs());
    const Errors o = errorsOf(ours, schedule, songUs);
    const Errors b = errorsOf(bare, schedule, songUs);
    std::printf("%3d FPS  music show : %6zu steps  mean %+6.3f ms  p99 |err| %6.3f ms  first min %+6.3f  last "
                "min %+6.3f  drift %+6.3f ms\n",
                fps, o.steps, o.mean, o.p99, o.firstMinute, o.lastMinute, o.lastMinute - o.firstMinute);
    std::printf("         bare sink  : %6zu steps  mean %+6.3f ms  p99 |err| %6.3f ms  first min %+6.3f  last "
                "min %+6.3f  drift %+6.3f ms\n",
                b.steps, b.mean, b.p99, b.firstMinute, b.lastMinute, b.lastMinute - b.firstMinute);
    std::printf("         (the song took %.1f s of wall time: the server's latency and any stalls)\n",
                wall.elapsed() / 1000.0);
}

// Wall and CPU seconds of `work` in this thread: on a busy machine the CPU
// time is the fairer figure.
std::pair<double, double> timesOf(const std::function<void()> &work)
{
    timespec cpu0{}, cpu1{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu0);
    const double wall = secondsOf(work);
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu1);
    return {wall, (cpu1.tv_sec - cpu0.tv_sec) + (cpu1.tv_nsec - cpu0.tv_nsec) / 1e9};
}

// One generated track as the window loads it (written and read back as
// `ext`): its F-measure and the time detection took.
struct BeatRow
{
    QString name;
    ClickTrack track;
};

void beats(const std::shared_ptr<const AudioData> &song, const std::vector<std::int64_t> &songBeats)
{
    QTemporaryDir dir;
    std::printf("\nBeats on click tracks over noise (target F >= 0.95 within +-50 ms):\n");
    std::vector<BeatRow> rows;
    for (int bpm : {90, 100, 120, 128, 140, 160})
        rows.push_back({QStringLiteral("%1 BPM").arg(bpm), MakeClickTrack(bpm, 60, 44100, 2, 0.1f)});
    // A song that speeds up, and one that slows down, half-way.
    rows.push_back({QStringLiteral("100 -> 140 BPM"), MakeClicksAt(BeatGrid(100, 60, 250'000, 30'000'000, 140), 60, 44100, 2, 0.1f)});
    rows.push_back({QStringLiteral("140 -> 100 BPM"), MakeClicksAt(BeatGrid(140, 60, 250'000, 30'000'000, 100), 60, 44100, 2, 0.1f)});
    // Waltzes: every third click a bar's first, louder and higher.
    for (int bpm : {90, 120, 150})
        rows.push_back({QStringLiteral("3/4 at %1 BPM").arg(bpm), MakeClicksAt(BeatGrid(bpm, 60), 60, 44100, 2, 0.1f, 3)});
    double worst = 1;
    for (const BeatRow &row : rows) {
        for (const char *ext : {"wav", "flac"}) {
            const QString path = dir.filePath(QStringLiteral("click.%1").arg(QLatin1String(ext)));
            QString error;
            SaveAudioFile(path, *row.track.audio, &error);
            const auto audio = LoadAudioFile(path, &error);
            if (!audio) {
                std::printf("  %s: %s\n", ext, qPrintable(error));
                continue;
            }
            std::vector<std::int64_t> found;
            const auto [wall, cpu] = timesOf([&] { found = DetectBeats(*audio, {}); });
            const double f = BeatFMeasure(found, row.track.beatsUs, 50'000);
            worst = std::min(worst, f);
            std::printf("  %-15s %-4s  F %.3f  (%3zu found, %3zu true)  %.2f s (CPU %.2f s) for 60 s of song\n",
                        qPrintable(row.name), ext, f, found.size(), row.track.beatsUs.size(), wall, cpu);
        }
    }
    std::printf("  lowest F %.3f\n", worst);
    std::vector<std::int64_t> found;
    const auto [wall, cpu] = timesOf([&] { found = DetectBeats(*song, {}); });
    std::printf("  the %.0f s song: %.2f s (CPU %.2f s) to find its beats (F %.3f)\n", song->DurationUs() / 1e6, wall,
                cpu, BeatFMeasure(found, songBeats, 50'000));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 180;
    const ClickTrack song = MakeClickTrack(120, seconds > 0 ? seconds : 180, 44100, 2, 0.05f);
    if (seconds > 0) {
        SoundServer server;
        QString error;
        if (!server.Start(&error)) {
            std::fprintf(stderr, "no sound server: %s\n", qPrintable(error));
            return 1;
        }
        std::printf("A %.0f s song through a PulseAudio null sink; step errors against the audio clock in ms, "
                    "positive = late (target: p99 <= 2 ms, no drift)\n",
                    seconds);
        for (int fps : {30, 60})
            showRun(song.audio, fps);
    }
    beats(song.audio, song.beatsUs);
    return 0;
}
