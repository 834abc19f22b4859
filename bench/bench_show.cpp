// Show pacing on the wire: the real window plays a list to a pseudo-terminal
// and a reader thread stamps the arrival of every frame at the master. For
// comparison a bare Qt::PreciseTimer at the nearest whole-millisecond
// interval, in the same process, writes the same frame to the same pty. (What an idle window costs
// is bench_idle's.)
//
//   bench_show [seconds per rate (default 10)]

#include "BenchSupport.h"

#include "WindowSupport.h"
#include "base/StreamDecoder.h"

#include <QComboBox>

#include <atomic>
#include <mutex>
#include <pty.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

using namespace lumiplex_bench;
using namespace lumiplex_test;

// Reads the master side and stamps each frame's arrival.
class WireReader
{
public:
    explicit WireReader(int master) : m_master(master), m_thread([this] { run(); }) {}
    ~WireReader()
    {
        m_stop = true;
        m_thread.join();
    }
    std::vector<Clock::time_point> takeFrames()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::exchange(m_frames, {});
    }

private:
    void run()
    {
        StreamDecoder decoder;
        std::uint8_t buffer[4096];
        while (!m_stop) {
            pollfd pfd{m_master, POLLIN, 0};
            if (poll(&pfd, 1, 50) <= 0)
                continue;
            const auto now = Clock::now();
            const ssize_t n = read(m_master, buffer, sizeof buffer);
            if (n <= 0)
                continue;
            decoder.Feed(buffer, static_cast<std::size_t>(n), [&](StreamDecoder::Event event, const std::uint8_t *) {
                if (event == StreamDecoder::Event::Frame) {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_frames.push_back(now);
                }
            });
        }
    }

    int m_master;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<Clock::time_point> m_frames;
    std::thread m_thread;
};

// A plain event loop for `ms`. (QTest::qWait sleeps 10 ms between its
// passes, which would hold every timer to about 100 Hz.)
static void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Pacing
{
    double fps = 0;
    double p50 = 0;
    double p90 = 0;
    double p99 = 0;
    std::size_t frames = 0;
};

static Pacing pacingOf(const std::vector<Clock::time_point> &stamps, double intervalMs)
{
    Pacing p;
    p.frames = stamps.size();
    if (stamps.size() < 3)
        return p;
    std::vector<double> deviation;
    for (std::size_t i = 1; i < stamps.size(); ++i) {
        const double period = std::chrono::duration<double, std::milli>(stamps[i] - stamps[i - 1]).count();
        deviation.push_back(std::abs(period - intervalMs));
    }
    const double span = std::chrono::duration<double>(stamps.back() - stamps.front()).count();
    p.fps = (stamps.size() - 1) / span;
    p.p50 = percentile(deviation, 0.50);
    p.p90 = percentile(deviation, 0.90);
    p.p99 = percentile(deviation, 0.99);
    return p;
}

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);   // timed where the frames arrive, not on a screen
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;

    int master = -1, slave = -1;
    char name[256] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0)
        return 1;
    WireReader reader(master);

    MainApp window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    widget<QComboBox>(window, "ComboPort")->setItemText(7, QString::fromLocal8Bit(name));
    widget<QComboBox>(window, "ComboBaud")->setCurrentIndex(14);   // 128000: room for 500 frames a second
    click(window, "ButtonConnect");
    // Ten lines that differ, so the strip and the label change at every step.
    typeInto(window, "EditCount", "10");
    click(window, "ButtonNew");
    auto *list = widget<QListWidget>(window, "List");
    for (int row = 0; row < 10; ++row) {
        list->setCurrentRow(row);
        sendMouse(strip(window), QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, cellPoint(row * 9));
        sendMouse(strip(window), QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, cellPoint(row * 9));
    }

    // A second of show first, unmeasured: fonts, glyphs and the window
    // system's first round trips are not the show's pace.
    typeInto(window, "EditFPS", QStringLiteral("100"));
    click(window, "ButtonShowList");
    runFor(1000);
    click(window, "ButtonShowList");
    runFor(50);
    reader.takeFrames();

    std::printf("%d s per rate; deviation = |period - interval| in ms, measured where the frames arrive\n", seconds);
    std::printf("the show's interval is 1000/FPS exactly, its wake-ups to the tenth of a millisecond; the bare\n"
                "timer arms whole milliseconds, so at 30 and 60 FPS its periods deviate by up to 2/3 ms\n");
    std::printf("targets: rate within 0.2 %% of the FPS typed; show p90 <= bare p90 + 1 ms\n");
    std::printf("%5s %8s | %10s %8s %6s %6s %6s | %10s %6s %6s %6s | %9s %9s\n", "FPS", "interval", "show /s",
                "rate err", "p50", "p90", "p99", "bare /s", "p50", "p90", "p99", "p90 over", "p99 over");
    for (int fps : {30, 60, 100, 500}) {
        const double exact = 1000.0 / fps;
        const int interval = static_cast<int>(exact + 0.5);
        typeInto(window, "EditFPS", QString::number(fps));
        reader.takeFrames();
        click(window, "ButtonShowList");
        runFor(seconds * 1000);
        click(window, "ButtonShowList");
        runFor(50);
        const Pacing show = pacingOf(reader.takeFrames(), exact);

        // The bare timer writes the same frame to the same pty, so both are
        // stamped alike at the master; the window stays open and connected.
        QTimer bare;
        bare.setTimerType(Qt::PreciseTimer);
        bare.setInterval(interval);
        static const char frame[15] = {0x11, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, char(0x99)};
        QObject::connect(&bare, &QTimer::timeout, [&] {
            if (write(slave, frame, sizeof frame) != sizeof frame)
                std::printf("bare write failed\n");
        });
        reader.takeFrames();
        bare.start();
        runFor(seconds * 1000);
        bare.stop();
        runFor(50);
        const Pacing timer = pacingOf(reader.takeFrames(), interval);
        const double rateError = 100.0 * (show.fps - fps) / fps;
        const double p90Over = show.p90 - timer.p90;
        std::printf("%5d %5d ms | %10.3f %+7.3f%% %6.3f %6.3f %6.3f | %10.3f %6.3f %6.3f %6.3f | %+9.3f %+9.3f  %s\n",
                    fps, interval, show.fps, rateError, show.p50, show.p90, show.p99, timer.fps, timer.p50, timer.p90,
                    timer.p99, p90Over, show.p99 - timer.p99,
                    std::abs(rateError) <= 0.2 && p90Over <= 1.0 ? "ok" : "MISSED");
        std::fflush(stdout);
    }
    click(window, "ButtonConnect");
    close(slave);
    return 0;
}
