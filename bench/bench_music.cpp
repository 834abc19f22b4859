// A show to music against the sound as played, and beat detection.
//
// Shows: a generated click track plays through a PulseAudio null sink
// started here (no sound card) while the music show steps at 30 and 60 FPS
// and sends each step's frame over the link to a pseudo-terminal, whose far
// end a thread of its own reads, noting when each frame arrived. The null
// sink's monitor is recorded meanwhile (parec), so each click is placed
// where it was heard. A click lies on step 1 and on every half second's step
// after it; for each of those steps the error is the light less the sound:
// when its frame reached the far end less when its click was heard
// (positive: the light is late). Printed beside their targets: the median,
// the p99 of the spread about the median, the first frame against its click
// (the first sound of the song), and the drift (the last minute's median
// less the first's).
//
// The same at 30 FPS through a sink far away: a tunnel through the server to
// the null sink, with a latency of its own (the recorder keeps the null
// sink's at 1 ms, but not the tunnel's).
//
// Beside it, in the same run on the same song, the bare clock: a loop
// polling the player's clock every millisecond notes when it passed each
// click's time (the reading less how far past it the clock was), against
// the same recording: the clock alone, without the show's wake-ups, the
// link or the line.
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

#include "PtySupport.h"
#include "SongSupport.h"
#include "SoundServer.h"
#include "TimedFarEnd.h"
#include "projector/LinkWriter.h"
#include "projector/SerialPort.h"
#include "sound/BeatDetect.h"
#include "show/ShowStepper.h"
#include "show/SongClock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>

using namespace lumiplex_bench;
using namespace lumiplex_test;

namespace {

// A step's number in its frame's dots, so that the far end knows which step
// each frame was.
LinePattern PatternOf(std::int64_t step)
{
    LinePattern cells{};
    for (int bit = 0; bit < 24; ++bit)
        cells[static_cast<std::size_t>(bit)] = (step >> bit) & 1;
    return cells;
}

std::int64_t StepOf(const LinePattern &cells)
{
    std::int64_t step = 0;
    for (int bit = 0; bit < 24; ++bit)
        step |= std::int64_t(cells[static_cast<std::size_t>(bit)] != 0) << bit;
    return step;
}

// Each click's onset in the recording, in order: the first onset after the
// one before's that is not well before the click is due. A busy machine may
// let the sound server run dry for a moment, which stretches the song (it
// goes on where it stopped; the clock stretches with it), so a click may
// come later than the one before it says, never earlier; -1 for a click not
// heard.
std::vector<std::int64_t> HeardClicks(const std::vector<std::int64_t> &onsets, const std::vector<std::int64_t> &clicksUs)
{
    std::vector<std::int64_t> heard(clicksUs.size(), -1);
    std::size_t next = 0;
    std::int64_t last = -1;
    for (std::size_t k = 0; k < clicksUs.size() && next < onsets.size(); ++k) {
        if (last < 0) {
            heard[k] = last = onsets[next++];
            continue;
        }
        const std::int64_t expected = last + clicksUs[k] - clicksUs[k - 1];
        while (next < onsets.size() && onsets[next] < expected - 100'000)
            ++next;
        if (next < onsets.size() && onsets[next] < expected + 5'000'000)
            heard[k] = last = onsets[next++];
    }
    return heard;
}

struct Figures
{
    std::size_t measured = 0;
    double median = 0, spread = 0, first = NAN, firstMinute = 0, lastMinute = 0;
};

// `errorMs`: per click (NAN where there is none), its due time in `clicksUs`.
Figures FiguresOf(const std::vector<double> &errorMs, const std::vector<std::int64_t> &clicksUs, double songUs)
{
    Figures f;
    std::vector<double> all, first, last;
    for (std::size_t k = 0; k < errorMs.size(); ++k) {
        if (std::isnan(errorMs[k]))
            continue;
        all.push_back(errorMs[k]);
        if (clicksUs[k] < 60e6)
            first.push_back(errorMs[k]);
        else if (clicksUs[k] >= songUs - 60e6)
            last.push_back(errorMs[k]);
    }
    f.measured = all.size();
    if (all.empty())
        return f;
    f.first = errorMs.front();
    f.median = percentile(all, 0.5);
    std::vector<double> spread;
    for (double e : all)
        spread.push_back(std::fabs(e - f.median));
    f.spread = percentile(spread, 0.99);
    f.firstMinute = percentile(first, 0.5);
    f.lastMinute = percentile(last.empty() ? first : last, 0.5);
    return f;
}

void PrintFigures(const char *what, const Figures &f, std::size_t clicks)
{
    std::printf("  %-11s %4zu of %zu clicks: median %+7.2f ms (target within +-1)  p99 spread %6.2f ms (target <= 2)  "
                "first %+8.2f ms (target within +-5)  drift %+6.2f ms (target 0)\n",
                what, f.measured, clicks, f.median, f.spread, f.first, f.lastMinute - f.firstMinute);
}

// `sink`: where the song plays (PULSE_SINK); empty: the null sink.
void showRun(SoundServer &server, double seconds, int fps, const QString &sink)
{
    if (sink.isEmpty())
        qunsetenv("PULSE_SINK");
    else
        qputenv("PULSE_SINK", sink.toLocal8Bit());
    const StepSchedule schedule = StepSchedule::Fps(0, fps);
    // A click on step 1 and on the step of every half second after it.
    std::vector<std::int64_t> clickSteps, clicksUs;
    for (std::int64_t n = 1; schedule.DueUs(n) + 100'000 < seconds * 1e6; n += fps / 2) {
        clickSteps.push_back(n);
        clicksUs.push_back(schedule.DueUs(n));
    }
    const ClickTrack track = MakeClicksAt(clicksUs, seconds, 44100, 2, 0.05f);
    std::map<std::int64_t, std::size_t> clickOf;
    for (std::size_t k = 0; k < clickSteps.size(); ++k)
        clickOf[clickSteps[k]] = k;

    Pty pty;
    SerialPort port;
    if (port.Open(pty.path(), QStringLiteral("115200")) != OpenResult::Opened) {
        std::fprintf(stderr, "cannot open the pseudo-terminal %s\n", qPrintable(pty.path()));
        return;
    }
    TimedFarEnd farEnd(pty);
    LinkWriter writer(port);

    SongClock show;
    ShowStepper stepper;
    QObject::connect(&show, &ShowClock::Woken, &stepper, &ShowStepper::Poll);
    QObject::connect(&stepper, &ShowStepper::Step, [&](qint64 n, qint64) { writer.SendFrame(PackLineFrame(PatternOf(n))); });

    // The bare loop: the player's own clock, polled every millisecond.
    std::vector<std::int64_t> bareAt(clickSteps.size(), -1);
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    poll.setInterval(1);
    std::size_t bareNext = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const std::int64_t clock = show.Player().ClockUs();
        const std::int64_t at = HostClockUs();
        for (; bareNext < clickSteps.size() && clicksUs[bareNext] <= clock; ++bareNext)
            bareAt[bareNext] = at - (clock - clicksUs[bareNext]);
    });

    QEventLoop loop;
    QObject::connect(&show, &ShowClock::Ended, &loop, &QEventLoop::quit);
    QObject::connect(&show, &ShowClock::Failed, &loop, [&](const QString &why) {
        std::fprintf(stderr, "the show failed: %s\n", qPrintable(why));
        loop.quit();
    });
    QString error;
    if (!server.StartRecording(&error)) {
        std::fprintf(stderr, "cannot record: %s\n", qPrintable(error));
        return;
    }
    const std::int64_t pressedUs = HostClockUs();
    QElapsedTimer wall;
    wall.start();
    if (!show.Play(track.audio, 0, 0, &error)) {
        std::fprintf(stderr, "cannot play: %s\n", qPrintable(error));
        return;
    }
    stepper.Start(show, schedule);
    poll.start();
    loop.exec();
    poll.stop();
    stepper.Stop();
    const double wallSeconds = wall.elapsed() / 1000.0;
    // The last frames and the last of the sound reach their ends.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    Recording recording;
    if (!server.StopRecording(&recording, &error)) {
        std::fprintf(stderr, "no recording: %s\n", qPrintable(error));
        return;
    }
    writer.Stop();

    std::vector<std::int64_t> lightAt(clickSteps.size(), -1);
    std::size_t frames = 0;
    for (const TimedFrame &frame : FramesOf(farEnd.Take())) {
        ++frames;
        const auto click = clickOf.find(StepOf(frame.cells));
        if (click != clickOf.end() && lightAt[click->second] < 0)
            lightAt[click->second] = frame.atUs;
    }
    const std::vector<std::int64_t> onsets = recording.Onsets();
    const std::vector<std::int64_t> heard = HeardClicks(onsets, clicksUs);
    std::vector<double> light(clickSteps.size(), NAN), bare(clickSteps.size(), NAN);
    for (std::size_t k = 0; k < clickSteps.size(); ++k) {
        if (heard[k] < 0)
            continue;
        if (lightAt[k] >= 0)
            light[k] = (lightAt[k] - heard[k]) / 1000.0;
        if (bareAt[k] >= 0)
            bare[k] = (bareAt[k] - heard[k]) / 1000.0;
    }
    const double songUs = static_cast<double>(track.audio->DurationUs());
    std::printf("%d FPS, %s: %zu frames at the far end, %zu of %zu clicks heard; the first click heard %.1f ms after "
                "Play, the song took %.1f s of wall time\n",
                fps, sink.isEmpty() ? "the null sink" : "the far sink", frames, std::count_if(heard.begin(), heard.end(), [](std::int64_t h) { return h >= 0; }),
                clicksUs.size(), heard.empty() || heard[0] < 0 ? NAN : (heard[0] - pressedUs) / 1000.0, wallSeconds);
    PrintFigures("light", FiguresOf(light, clicksUs, songUs), clicksUs.size());
    PrintFigures("bare clock", FiguresOf(bare, clicksUs, songUs), clicksUs.size());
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
        std::printf("A %.0f s click track through a PulseAudio null sink; per click, the light at the far end of the "
                    "line less the sound recorded from the sink's monitor, in ms (positive: the light is late)\n",
                    seconds);
        for (int fps : {30, 60})
            showRun(server, seconds, fps, QString());
        // A sink of its own latency, which the recorder does not set: a
        // tunnel through the server to the null sink, as a speaker far away.
        const QString far = server.AddFarSink(&error);
        if (far.isEmpty())
            std::fprintf(stderr, "no far sink: %s\n", qPrintable(error));
        else
            showRun(server, seconds, 30, far);
    }
    beats(song.audio, song.beatsUs);
    return 0;
}
