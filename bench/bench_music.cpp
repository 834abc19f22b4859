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
// Beats: generated click tracks over noise, 90 to 160 BPM, WAV and FLAC, as
// the window loads them: F-measure within +-50 ms.
//
//   bench_music [seconds of song (default 180)]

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

void beats()
{
    QTemporaryDir dir;
    std::printf("\nBeats on click tracks over noise (target F >= 0.95 within +-50 ms):\n");
    double worst = 1;
    for (double bpm : {90.0, 100.0, 120.0, 128.0, 140.0, 160.0}) {
        for (const char *ext : {"wav", "flac"}) {
            const ClickTrack track = MakeClickTrack(bpm, 60, 44100, 2, 0.1f);
            const QString path = dir.filePath(QStringLiteral("click.%1").arg(QLatin1String(ext)));
            QString error;
            SaveAudioFile(path, *track.audio, &error);
            const auto audio = LoadAudioFile(path, &error);
            if (!audio) {
                std::printf("  %s: %s\n", ext, qPrintable(error));
                continue;
            }
            std::vector<std::int64_t> found;
            const double seconds = secondsOf([&] { found = DetectBeats(*audio, {}); });
            const double f = BeatFMeasure(found, track.beatsUs, 50'000);
            worst = std::min(worst, f);
            std::printf("  %3.0f BPM %-4s  F %.3f  (%zu found, %zu true)  %.2f s for 60 s of song\n", bpm, ext, f,
                        found.size(), track.beatsUs.size(), seconds);
        }
    }
    std::printf("  lowest F %.3f\n", worst);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 180;
    SoundServer server;
    QString error;
    if (!server.Start(&error)) {
        std::fprintf(stderr, "no sound server: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("A %.0f s song through a PulseAudio null sink; step errors against the audio clock in ms, "
                "positive = late (target: p99 <= 2 ms, no drift)\n",
                seconds);
    const auto song = MakeClickTrack(120, seconds, 44100, 2, 0.05f).audio;
    for (int fps : {30, 60})
        showRun(song, fps);
    beats();
    return 0;
}
