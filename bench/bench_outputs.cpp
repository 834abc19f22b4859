// One show, many lights: the real window plays a list at 30 and 300 FPS to
// the serial projector (a pseudo-terminal) and to three network outputs at
// once (DDP, E1.31 and Art-Net, to receivers on loopback), as the settings
// keep them. Reader threads stamp every serial frame and every packet where
// it arrives. Figure: each packet's arrival against its frame's moment at
// the projector (the serial frame's arrival plus its 15 bytes' time on the
// line, which a pseudo-terminal does not take), p50, p99 and the worst.
//
//   bench_outputs [SECONDS]   (seconds per rate, default 5)

#include "BenchSupport.h"

#include "TimedFarEnd.h"
#include "UdpSupport.h"
#include "WindowSupport.h"

#include <QComboBox>
#include <QEventLoop>
#include <QSettings>

#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <thread>

using namespace lumiplex_bench;
using namespace lumiplex_test;

namespace {

constexpr double kTargetP99Ms = 0.5;
constexpr unsigned kBaud = 128000;

// What arrived: the line's first lit dot (its row), and when (the host's
// clock, microseconds).
struct Arrival
{
    int dot;
    std::int64_t atUs;
};

int firstLit(const std::uint8_t *cells, int count, int stride)
{
    for (int i = 0; i < count; ++i)
        for (int c = 0; c < stride; ++c)
            if (cells[i * stride + c])
                return i;
    return -1;
}

// The serial frames that reached the far end since the last look.
std::vector<Arrival> serialArrivals(TimedFarEnd &farEnd)
{
    std::vector<Arrival> got;
    for (const TimedFrame &frame : FramesOf(farEnd.Take()))
        got.push_back({firstLit(frame.cells.data(), kCellCount, 1), frame.atUs});
    return got;
}

class PacketReader
{
public:
    PacketReader() : m_thread([this] { Run(); }) {}
    ~PacketReader()
    {
        m_stop = true;
        m_thread.join();
    }
    std::uint16_t Port() const { return m_socket.port(); }
    std::vector<Arrival> Take()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::exchange(m_got, {});
    }

private:
    void Run()
    {
        while (!m_stop) {
            const QByteArray packet = m_socket.receive(20);
            if (packet.size() < 300)
                continue;
            const std::int64_t now = HostClockUs();
            // Every protocol here ends with the 100 dots' 300 channels.
            const auto *dots = reinterpret_cast<const std::uint8_t *>(packet.constData() + packet.size() - 300);
            std::lock_guard<std::mutex> lock(m_mutex);
            m_got.push_back({firstLit(dots, kCellCount, 3), now});
        }
    }

    LoopbackUdp m_socket;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<Arrival> m_got;
    std::thread m_thread;
};

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Each packet against the serial frame of the same line, both taken in
// order; a packet that repeats the line before it (the once-a-second
// repeat) is passed over. Milliseconds, packet minus the frame's moment.
std::vector<double> against(const std::vector<Arrival> &serial, const std::vector<Arrival> &packets, double lineMs)
{
    std::vector<double> deltas;
    std::size_t s = 0;
    int last = -2;
    for (const Arrival &packet : packets) {
        if (packet.dot == last)
            continue;
        last = packet.dot;
        while (s < serial.size() && serial[s].dot != packet.dot)
            ++s;
        if (s == serial.size())
            break;
        deltas.push_back((packet.atUs - serial[s].atUs) / 1000.0 - lineMs);
        ++s;
    }
    return deltas;
}

} // namespace

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 5;

    Pty pty;
    TimedFarEnd serial(pty);
    PacketReader ddp, sacn, artnet;
    const QStringList addresses{QStringLiteral("ddp://127.0.0.1:%1").arg(ddp.Port()),
                                QStringLiteral("sacn://127.0.0.1:%1").arg(sacn.Port()),
                                QStringLiteral("artnet://127.0.0.1:%1").arg(artnet.Port())};
    QVariantMap settings{{"NetworkOutputs/Outputs/size", 3}};
    for (int i = 0; i < 3; ++i)
        settings.insert(QStringLiteral("NetworkOutputs/Outputs/%1/address").arg(i + 1), addresses[i]);
    auto window = openWindow(settings);
    if (!window)
        return 1;
    widget<QComboBox>(*window, "ComboPort")->setItemText(7, pty.path());
    widget<QComboBox>(*window, "ComboBaud")->setCurrentIndex(14);   // 128000
    click(*window, "ButtonConnect");
    typeInto(*window, "EditCount", "10");
    click(*window, "ButtonNew");
    auto *list = widget<QListWidget>(*window, "List");
    for (int row = 0; row < 10; ++row)
        (*window->Elements().Find(list->item(row))->pattern)[std::size_t(row * 9)] = 1;

    // A second unmeasured: the first round trips are not the show's pace.
    typeInto(*window, "EditFPS", QStringLiteral("100"));
    click(*window, "ButtonShowList");
    runFor(1000);
    click(*window, "ButtonShowList");
    runFor(50);
    serialArrivals(serial);
    ddp.Take();
    sacn.Take();
    artnet.Take();

    const double lineMs = LineTimeUs(kBaud) / 1000.0;
    std::printf("%d s per rate; each packet's arrival against its frame's moment at the projector (the serial\n"
                "frame's arrival + %.3f ms of line time at %u baud), in ms\n", seconds, lineMs, kBaud);
    std::printf("target: p99 of |packet - frame| <= %.1f ms\n", kTargetP99Ms);
    std::printf("%5s %8s | %9s %7s %7s %7s %7s | %s\n", "FPS", "output", "packets", "p50", "p99 |d|", "min", "max",
                "");
    for (int fps : {30, 300}) {
        typeInto(*window, "EditFPS", QString::number(fps));
        click(*window, "ButtonShowList");
        runFor(seconds * 1000);
        click(*window, "ButtonShowList");
        runFor(100);
        const std::vector<Arrival> frames = serialArrivals(serial);
        const std::pair<const char *, PacketReader *> readers[] = {{"DDP", &ddp}, {"E1.31", &sacn}, {"Art-Net", &artnet}};
        for (const auto &[label, reader] : readers) {
            const std::vector<double> deltas = against(frames, reader->Take(), lineMs);
            std::vector<double> magnitude;
            for (double d : deltas)
                magnitude.push_back(std::abs(d));
            const double p99 = percentile(magnitude, 0.99);
            std::printf("%5d %8s | %9zu %+7.3f %7.3f %+7.3f %+7.3f | %s\n", fps, label, deltas.size(),
                        percentile(deltas, 0.5), p99, deltas.empty() ? 0 : *std::min_element(deltas.begin(), deltas.end()),
                        deltas.empty() ? 0 : *std::max_element(deltas.begin(), deltas.end()),
                        !deltas.empty() && p99 <= kTargetP99Ms ? "ok" : "MISSED");
        }
        std::printf("%5d %8s | %9zu frames at the projector\n", fps, "serial", frames.size());
        std::fflush(stdout);
    }
    click(*window, "ButtonConnect");
    return 0;
}
