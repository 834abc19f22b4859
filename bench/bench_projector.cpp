// CPU share of the headless projector while it receives a 1000-FPS show (a
// frame every millisecond, a tick every ten) through its announced pty,
// beside the floor: a bare poll/read loop on a pty fed the same way.

#include "BenchSupport.h"

#include "base/Protocol.h"
#include "projector/SerialPort.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <csignal>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>

using namespace lumiplex_bench;

namespace {

// utime + stime of a process, in seconds (clock ticks of 10 ms).
double processCpu(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / sysconf(_SC_CLK_TCK);
}

// Writes a frame every millisecond and a tick every ten, on an absolute
// schedule, until stopped. Returns the frames written.
class ShowWriter
{
public:
    explicit ShowWriter(const QString &port) : m_port(port) {}
    bool start()
    {
        if (m_serial.Open(m_port, QStringLiteral("230400")) != OpenResult::Opened)
            return false;
        m_thread = std::thread([this] { run(); });
        return true;
    }
    std::size_t stop()
    {
        m_stop = true;
        m_thread.join();
        m_serial.Close();
        return m_frames;
    }

private:
    void run()
    {
        timespec due{};
        clock_gettime(CLOCK_MONOTONIC, &due);
        LinePattern cells{};
        for (std::size_t n = 0; !m_stop; ++n) {
            cells[n % 100] ^= 1;
            const LineFrame frame = PackLineFrame(cells);
            if (m_serial.Write(frame.data(), kLineFrameSize))
                ++m_frames;
            if (n % 10 == 0)
                m_serial.Write(TickMessage.data(), 2);
            due.tv_nsec += 1000000;
            if (due.tv_nsec >= 1000000000) {
                due.tv_nsec -= 1000000000;
                ++due.tv_sec;
            }
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr);
        }
    }

    QString m_port;
    SerialPort m_serial;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::size_t m_frames = 0;
};

struct Measured
{
    double cpuShare = 0;
    std::size_t sent = 0;
    long long received = -1;
};

// Streams for `seconds` into `port` and measures the process `pid` over it,
// after a second of warm-up.
Measured measure(qint64 pid, const QString &port, int seconds)
{
    Measured m;
    ShowWriter writer(port);
    if (!writer.start())
        return m;
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double cpu0 = processCpu(pid);
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double cpu = processCpu(pid) - cpu0;
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    m.sent = writer.stop();
    m.cpuShare = 100 * cpu / wall;
    return m;
}

Measured projector(const QString &binary, const QStringList &extra, int seconds)
{
    QTemporaryDir runtime;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    process.setProcessEnvironment(env);
    const QString report = runtime.filePath(QStringLiteral("report.json"));
    process.start(binary, QStringList{"--headless", "--baud", "230400", "--report", report} + extra);
    if (!process.waitForReadyRead(10000))
        return {};
    const QString link = runtime.filePath(QStringLiteral("lumiplex/projector-%1").arg(process.processId()));
    Measured m = measure(process.processId(), link, seconds);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    process.terminate();
    process.waitForFinished(10000);
    QFile file(report);
    if (file.open(QIODevice::ReadOnly))
        m.received = QJsonDocument::fromJson(file.readAll()).object().value("frames").toArray().size();
    return m;
}

Measured bareReader(int seconds)
{
    int master = -1, slave = -1;
    char name[128] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        char buffer[4096];
        for (;;) {
            pollfd pfd{master, POLLIN, 0};
            if (poll(&pfd, 1, -1) > 0 && read(master, buffer, sizeof buffer) < 0)
                _exit(0);
        }
    }
    Measured m = measure(child, QString::fromLocal8Bit(name), seconds);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(slave);
    close(master);
    return m;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    const QString binary = QStringLiteral(LUMIPLEX_PROJECTOR);
    std::printf("1000 frames and 100 ticks a second at 230400 baud, %d s each; CPU in %% of one core\n", seconds);
    std::printf("%-34s %8s %10s %10s\n", "reader", "CPU", "sent", "received");
    auto row = [](const char *name, const Measured &m) {
        if (m.received >= 0)
            std::printf("%-34s %7.2f%% %10zu %10lld\n", name, m.cpuShare, m.sent, m.received);
        else
            std::printf("%-34s %7.2f%% %10zu %10s\n", name, m.cpuShare, m.sent, "-");
        std::fflush(stdout);
    };
    row("lumiplex-projector --headless", projector(binary, {}, seconds));
    row("lumiplex-projector --headless --no-pace", projector(binary, {"--no-pace"}, seconds));
    row("floor: bare poll/read loop", bareReader(seconds));
    std::printf("target: the projector below 5 %% of a core\n");
    return 0;
}
