// What an idle window costs: the real window, one line selected and nothing
// happening, beside a bare Qt window with an empty 10 ms timer, both running
// at the same time as separate processes, measured by the CPU time the
// system charges each. With the port closed, and with it open on a pty whose
// far end this process drains. Under the offscreen platform always, and
// under xcb when an X server is there (DISPLAY set, e.g. xvfb-run).
//
//   bench_idle [seconds per row (default 20)]
//   bench_idle --child bare|window [pty path]   (what the rows run)

#include "BenchSupport.h"

#include "WindowSupport.h"

#include <QComboBox>

#include <atomic>
#include <csignal>
#include <dirent.h>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace lumiplex_bench;
using namespace lumiplex_test;

// ---- The measured processes ------------------------------------------------

static int runBare(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(640, 480);
    window.show();
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [] {});
    tick.start(10);
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

static int runWindow(int argc, char **argv, const char *ptyPath)
{
    QApplication app(argc, argv);
    MainApp window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    // One line, selected and drawn on, as a user leaves it.
    click(window, "ButtonNew");
    QWidget *view = strip(window);
    sendMouse(view, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, cellPoint(10));
    sendMouse(view, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, cellPoint(30));
    sendMouse(view, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, cellPoint(30));
    if (ptyPath) {
        widget<QComboBox>(window, "ComboPort")->setItemText(7, QString::fromLocal8Bit(ptyPath));
        click(window, "ButtonConnect");
        if (widget<QAbstractButton>(window, "ButtonConnect")->text() != QLatin1String("Disconnect"))
            return 2;
    }
    // Settle: first paints, the tool tip lookup, the status message.
    QTest::qWait(500);
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

// ---- The runner ------------------------------------------------------------

struct Child
{
    pid_t pid = -1;
    int out = -1;
};

static Child start(const char *platform, const char *kind, const char *ptyPath)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        std::exit(1);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        // Qt's start-up chatter (XDG_RUNTIME_DIR, size hints) is not ours to show.
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        setenv("QT_QPA_PLATFORM", platform, 1);
        std::vector<const char *> args{"/proc/self/exe", "--child", kind};
        if (ptyPath)
            args.push_back(ptyPath);
        args.push_back(nullptr);
        execv("/proc/self/exe", const_cast<char **>(args.data()));
        _exit(127);
    }
    close(pipeFds[1]);
    return Child{pid, pipeFds[0]};
}

static bool waitReady(const Child &child)
{
    std::string seen;
    char c;
    pollfd pfd{child.out, POLLIN, 0};
    while (seen.find("ready") == std::string::npos) {
        if (poll(&pfd, 1, 20000) <= 0 || read(child.out, &c, 1) != 1)
            return false;
        seen += c;
    }
    return true;
}

static void stop(Child &child)
{
    kill(child.pid, SIGTERM);
    waitpid(child.pid, nullptr, 0);
    close(child.out);
}

// CPU seconds the scheduler has charged to all threads of a process so far
// (nanosecond counts; /proc/<pid>/stat only has 10 ms ticks).
static double cpuOf(pid_t pid)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR *dir = opendir(tasks.c_str());
    if (!dir)
        return -1;
    double total = 0;
    while (dirent *entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        FILE *f = std::fopen((tasks + "/" + entry->d_name + "/schedstat").c_str(), "r");
        if (!f)
            continue;
        unsigned long long ns = 0;
        if (std::fscanf(f, "%llu", &ns) == 1)
            total += ns / 1e9;
        std::fclose(f);
    }
    closedir(dir);
    return total;
}

// Drains the master of a pty, so the window's ticks never back up.
class Drain
{
public:
    Drain()
    {
        char name[256] = {};
        if (openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0)
            std::exit(1);
        m_path = name;
        m_thread = std::thread([this] {
            char buffer[4096];
            while (!m_stop) {
                pollfd pfd{m_master, POLLIN, 0};
                if (poll(&pfd, 1, 50) > 0) {
                    const ssize_t n = read(m_master, buffer, sizeof buffer);
                    if (n > 0)
                        m_bytes += n;
                }
            }
        });
    }
    ~Drain()
    {
        m_stop = true;
        m_thread.join();
        close(m_master);
        close(m_slave);
    }
    const char *path() const { return m_path.c_str(); }
    long bytes() const { return m_bytes; }

private:
    int m_master = -1, m_slave = -1;
    std::string m_path;
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_bytes{0};
    std::thread m_thread;
};

static bool row(const char *platform, bool portOpen, int seconds)
{
    std::unique_ptr<Drain> drain;
    if (portOpen)
        drain = std::make_unique<Drain>();
    Child ours = start(platform, "window", portOpen ? drain->path() : nullptr);
    Child bare = start(platform, "bare", nullptr);
    if (!waitReady(ours) || !waitReady(bare)) {
        std::printf("%-9s %-6s: a process did not start\n", platform, portOpen ? "open" : "closed");
        stop(ours);
        stop(bare);
        return false;
    }
    const double ours0 = cpuOf(ours.pid), bare0 = cpuOf(bare.pid);
    const long bytes0 = drain ? drain->bytes() : 0;
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    const double oursCpu = cpuOf(ours.pid) - ours0, bareCpu = cpuOf(bare.pid) - bare0;
    const long ticks = drain ? (drain->bytes() - bytes0) / 2 : 0;
    stop(ours);
    stop(bare);
    const double oursShare = 100 * oursCpu / wall, bareShare = 100 * bareCpu / wall;
    std::printf("%-9s %-6s %9.3f %% %9.3f %% %8.2f", platform, portOpen ? "open" : "closed", oursShare, bareShare,
                bareShare > 0 ? oursShare / bareShare : 0.0);
    if (drain)
        std::printf("   (%.1f ticks/s on the wire)", ticks / wall);
    std::printf("\n");
    std::fflush(stdout);
    return true;
}

int main(int argc, char **argv)
{
    if (argc > 2 && std::strcmp(argv[1], "--child") == 0) {
        int childArgc = 1;
        if (std::strcmp(argv[2], "bare") == 0)
            return runBare(childArgc, argv);
        return runWindow(childArgc, argv, argc > 3 ? argv[3] : nullptr);
    }
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
    std::vector<const char *> platforms{"offscreen"};
    if (std::getenv("DISPLAY"))
        platforms.push_back("xcb");
    std::printf("CPU share of one core over %d s, both processes side by side (target: ratio <= 1.5)\n", seconds);
    std::printf("%-9s %-6s %11s %11s %8s\n", "platform", "port", "window", "bare", "ratio");
    for (const char *platform : platforms)
        for (bool portOpen : {false, true})
            row(platform, portOpen, seconds);
    return 0;
}
