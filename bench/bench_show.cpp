// Show pacing on the wire: the real window plays a list to a pseudo-terminal
// and a reader thread stamps the arrival of every frame at the master. For
// comparison a bare Qt::PreciseTimer at the same interval, in the same
// process, writes the same frame to the same pty. Then the CPU cost of idling
// while connected.

#include "BenchSupport.h"

#include "../tests/TestSupport.h"
#include "projector/StreamDecoder.h"

#include <QComboBox>

#include <atomic>
#include <mutex>
#include <pty.h>
#include <poll.h>
#include <sys/resource.h>
#include <thread>
#include <time.h>
#include <unistd.h>

using namespace lumiplex_bench;
using namespace lumiplex_test;

static double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

static double processCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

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
    double cpuSeconds() const { return m_cpu.load(); }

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
            m_cpu = threadCpuSeconds();
        }
    }

    int m_master;
    std::atomic<bool> m_stop{false};
    std::atomic<double> m_cpu{0};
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
    double p99 = 0;
    std::size_t frames = 0;
};

static Pacing pacingOf(const std::vector<Clock::time_point> &stamps, int intervalMs)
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
    p.p99 = percentile(deviation, 0.99);
    return p;
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    const int idleSeconds = argc > 2 ? std::atoi(argv[2]) : 30;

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
    typeInto(window, "EditCount", "10");
    click(window, "ButtonNew");

    std::printf("%d s per rate; deviation = |period - interval| in ms\n", seconds);
    std::printf("%5s %9s %11s | %11s %8s %8s | %11s %8s %8s\n", "FPS", "interval", "target/s", "show /s", "p50",
                "p99", "bare /s", "p50", "p99");
    for (int fps : {30, 100, 500}) {
        const int interval = 1000 / fps;
        typeInto(window, "EditFPS", QString::number(fps));
        reader.takeFrames();
        click(window, "ButtonShowList");
        runFor(seconds * 1000);
        click(window, "ButtonShowList");
        runFor(50);
        const Pacing show = pacingOf(reader.takeFrames(), interval);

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
        std::printf("%5d %7d ms %11.3f | %11.3f %8.3f %8.3f | %11.3f %8.3f %8.3f   (show off target by %+.3f %%)\n",
                    fps, interval, 1000.0 / interval, show.fps, show.p50, show.p99, timer.fps, timer.p50, timer.p99,
                    100.0 * (show.fps - 1000.0 / interval) / (1000.0 / interval));
        std::fflush(stdout);
    }

    // Idle: connected, nothing happening, only the picture ticks.
    runFor(200);
    const double proc0 = processCpuSeconds();
    const double gui0 = threadCpuSeconds();
    const double reader0 = reader.cpuSeconds();
    const auto start = Clock::now();
    runFor(idleSeconds * 1000);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double proc = processCpuSeconds() - proc0;
    const double gui = threadCpuSeconds() - gui0;
    const double readerCpu = reader.cpuSeconds() - reader0;
    std::printf("idle while connected, %d s: process %.2f %% of one core (GUI thread %.2f %%, the bench's "
                "wire reader %.2f %%), %.1f us per picture tick\n",
                idleSeconds, 100 * proc / wall, 100 * gui / wall, 100 * readerCpu / wall, 1e6 * gui / (wall * 100));
    click(window, "ButtonConnect");
    close(slave);
    return 0;
}
