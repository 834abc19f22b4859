// The network outputs at a show's pace: one DDP, one E1.31 and one Art-Net
// output (the program's NetworkOutput) sending 100 dots at 30 and 300 FPS to
// three receivers on loopback, each frame handed over at its time on an
// absolute schedule. Figures: when each packet arrives against its frame's
// time (p50, p99, the worst), and the sending thread's CPU, beside the
// floor: a bare loop sending the same packets, built beforehand, through
// plain connected sockets on the same schedule.
//
//   bench_network [SECONDS]   (seconds per rate and sender, default 5)

#include "BenchSupport.h"

#include "network/NetPackets.h"
#include "network/NetworkOutput.h"
#include "network/UdpSocket.h"

#include <QCoreApplication>

#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <time.h>
#include <unistd.h>

using namespace lumiplex_bench;

namespace {

constexpr double kTargetP99Ms = 0.5;
const E131Cid kCid{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

std::int64_t nowNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void sleepUntilNs(std::int64_t at)
{
    timespec t{static_cast<time_t>(at / 1'000'000'000), static_cast<long>(at % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
    }
}

LinePattern frameLine(int k)
{
    LinePattern line{};
    line[static_cast<std::size_t>(k % 100)] = 1;
    line[static_cast<std::size_t>((k * 7) % 100)] = 1;
    return line;
}

// Three sockets on 127.0.0.1, read on a thread of their own; each
// datagram's arrival stamped on the same clock as the frames' times.
class Receivers
{
public:
    Receivers()
    {
        for (UdpReceiver &r : m_sockets) {
            QString error;
            if (!r.Bind(QStringLiteral("127.0.0.1"), 0, &error))
                std::fprintf(stderr, "bench_network: %s\n", qPrintable(error));
        }
    }
    std::uint16_t Port(int i) const { return m_sockets[static_cast<std::size_t>(i)].Port(); }
    void Start()
    {
        for (auto &a : m_arrivals)
            a.clear();
        m_stop = false;
        m_thread = std::thread([this] { Run(); });
    }
    // Everything that came until now; packets after this are not counted.
    void Stop()
    {
        m_stop = true;
        m_thread.join();
    }
    const std::vector<std::int64_t> &Arrivals(int i) const { return m_arrivals[static_cast<std::size_t>(i)]; }
    void Discard()
    {
        std::uint8_t buffer[2048];
        for (UdpReceiver &r : m_sockets)
            while (r.Receive(buffer, sizeof buffer) >= 0) {
            }
    }

private:
    void Run()
    {
        pollfd fds[3];
        for (int i = 0; i < 3; ++i)
            fds[i] = {static_cast<int>(m_sockets[static_cast<std::size_t>(i)].Handle()), POLLIN, 0};
        std::uint8_t buffer[2048];
        while (!m_stop.load(std::memory_order_relaxed)) {
            if (::poll(fds, 3, 20) <= 0)
                continue;
            for (int i = 0; i < 3; ++i) {
                if (!(fds[i].revents & POLLIN))
                    continue;
                while (m_sockets[static_cast<std::size_t>(i)].Receive(buffer, sizeof buffer) >= 0)
                    m_arrivals[static_cast<std::size_t>(i)].push_back(nowNs());
            }
        }
    }

    std::array<UdpReceiver, 3> m_sockets;
    std::array<std::vector<std::int64_t>, 3> m_arrivals;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

struct Result
{
    double p50Ms = 0, p99Ms = 0, maxMs = 0;
    double handoverP99Ms = 0;   // arrival against the moment the frame was handed over
    double cpuShare = 0;        // of one core
    std::size_t packets = 0, expected = 0;
};

Result Measure(Receivers &receivers, int frames, const std::vector<std::int64_t> &due,
               const std::vector<std::int64_t> &handed, double cpuSeconds, double seconds)
{
    Result result;
    std::vector<double> late, handover;
    for (int s = 0; s < 3; ++s) {
        const std::vector<std::int64_t> &arrivals = receivers.Arrivals(s);
        result.packets += arrivals.size();
        for (std::size_t k = 0; k < arrivals.size() && k < due.size(); ++k) {
            late.push_back(std::abs(double(arrivals[k] - due[k])) / 1e6);
            handover.push_back(double(arrivals[k] - handed[k]) / 1e6);
        }
    }
    result.expected = 3 * static_cast<std::size_t>(frames);
    result.p50Ms = percentile(late, 0.50);
    result.p99Ms = percentile(late, 0.99);
    result.maxMs = late.empty() ? 0 : *std::max_element(late.begin(), late.end());
    result.handoverP99Ms = percentile(handover, 0.99);
    result.cpuShare = cpuSeconds / seconds;
    return result;
}

// Frame k is due at start + k * period; `send(k)` hands it over.
void RunSchedule(int fps, int frames, const std::function<void(int)> &send, std::vector<std::int64_t> *due,
                 std::vector<std::int64_t> *handed, double *cpu)
{
    due->assign(static_cast<std::size_t>(frames), 0);
    handed->assign(static_cast<std::size_t>(frames), 0);
    const std::int64_t period = 1'000'000'000 / fps;
    const std::int64_t start = nowNs() + 20'000'000;
    const double cpuStart = threadCpuSeconds();
    for (int k = 0; k < frames; ++k) {
        const std::int64_t at = start + k * period;
        (*due)[static_cast<std::size_t>(k)] = at;
        sleepUntilNs(at);
        (*handed)[static_cast<std::size_t>(k)] = nowNs();
        send(k);
    }
    *cpu = threadCpuSeconds() - cpuStart;
}

void Print(int fps, const char *who, const Result &r)
{
    std::printf("%5d  %-10s %6zu/%-6zu %8.3f %8.3f %8.3f %12.3f %9.2f %%\n", fps, who, r.packets, r.expected, r.p50Ms,
                r.p99Ms, r.maxMs, r.handoverP99Ms, 100.0 * r.cpuShare);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 5.0;
    Receivers receivers;
    std::printf("bench_network: a DDP, an E1.31 and an Art-Net output, 100 dots, to three receivers on loopback, "
                "%.0f s per row\n",
                seconds);
    std::printf("  |arrival - frame time| in ms; handover: arrival - the moment the frame was given to the sender\n");
    std::printf("%5s  %-10s %13s %8s %8s %8s %12s %11s\n", "FPS", "sender", "packets", "p50", "p99", "worst",
                "handover p99", "CPU");
    bool met = true;
    for (int fps : {30, 300}) {
        const int frames = static_cast<int>(seconds * fps);
        std::vector<std::int64_t> due, handed;
        double cpu = 0;

        // The program's outputs.
        Result ours;
        {
            OutputConfig ddp, e131, artNet;
            ddp.address = QStringLiteral("ddp://127.0.0.1:%1").arg(receivers.Port(0));
            e131.address = QStringLiteral("sacn://127.0.0.1:%1/1").arg(receivers.Port(1));
            artNet.address = QStringLiteral("artnet://127.0.0.1:%1/0").arg(receivers.Port(2));
            NetworkOutput outputs[3] = {{ddp, kCid}, {e131, kCid}, {artNet, kCid}};
            receivers.Start();
            RunSchedule(fps, frames,
                        [&](int k) {
                            const LinePattern line = frameLine(k);
                            for (NetworkOutput &o : outputs)
                                o.SendFrame(line);
                        },
                        &due, &handed, &cpu);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            receivers.Stop();
            ours = Measure(receivers, frames, due, handed, cpu, seconds);
        }
        receivers.Discard();   // the outputs' dark frames as they went

        // The floor: the same bytes, built beforehand, through bare sockets.
        Result bare;
        {
            std::vector<std::array<std::vector<std::uint8_t>, 3>> packets(static_cast<std::size_t>(frames));
            for (int k = 0; k < frames; ++k) {
                const LinePattern line = frameLine(k);
                packets[static_cast<std::size_t>(k)] = {
                    DdpPacket(line, kDefaultOutputColor, false),
                    E131Packet(line, kDefaultOutputColor, false, 1, static_cast<std::uint8_t>(k), kCid,
                               QStringLiteral("Lumiplex")),
                    ArtDmxPacket(line, kDefaultOutputColor, false, 0, static_cast<std::uint8_t>(k % 255 + 1))};
            }
            int fds[3];
            for (int i = 0; i < 3; ++i) {
                fds[i] = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
                sockaddr_in to{};
                to.sin_family = AF_INET;
                to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                to.sin_port = htons(receivers.Port(i));
                ::connect(fds[i], reinterpret_cast<sockaddr *>(&to), sizeof to);
            }
            receivers.Start();
            RunSchedule(fps, frames,
                        [&](int k) {
                            for (int i = 0; i < 3; ++i) {
                                const auto &p = packets[static_cast<std::size_t>(k)][static_cast<std::size_t>(i)];
                                [[maybe_unused]] const ssize_t n = ::send(fds[i], p.data(), p.size(), 0);
                            }
                        },
                        &due, &handed, &cpu);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            receivers.Stop();
            bare = Measure(receivers, frames, due, handed, cpu, seconds);
            for (int fd : fds)
                ::close(fd);
        }
        Print(fps, "outputs", ours);
        Print(fps, "bare loop", bare);
        std::printf("       p99 %.3f ms against the target of %.1f ms: %s; CPU %.2f %% beside the bare loop's %.2f %% "
                    "(%.1f times)\n",
                    ours.p99Ms, kTargetP99Ms, ours.p99Ms <= kTargetP99Ms ? "met" : "NOT met", 100.0 * ours.cpuShare,
                    100.0 * bare.cpuShare, bare.cpuShare > 0 ? ours.cpuShare / bare.cpuShare : 0.0);
        met = met && ours.p99Ms <= kTargetP99Ms && ours.packets == ours.expected;
    }
    return met ? 0 : 1;
}
