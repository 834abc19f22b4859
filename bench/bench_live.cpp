// Live play's timing, against the targets:
//
// MIDI clock: a JACK client of the bench's own sends a clock, frame-exact,
// through a JACK server of its own (dummy backend, 64 frames at 48 kHz:
// a cycle every 1.3 ms) into MidiIn; the tempo MidiClockTempo reads after
// two beats against the sender's (target: within 0.1 BPM).
//
// MIDI note latency: from the moment the sender's JACK cycle writes a Note
// On to the moment MidiIn's NoteOn signal reaches a slot on the window's
// thread (steady clock both; target: within 3 ms).
//
// Quantized launch against Link: in a network of the bench's own (loopback
// alone), a second Link peer in this process sets tempo and phase; a pad
// fired at a random moment, quantized to the beat, starts at the time
// QuantizedStartUs gives from the session's grid, waited for as an engine
// would (a precise timer to the last millisecond, then the clock read until
// it is there); at that moment the peer's own beat is read, and its distance
// from a whole beat is the launch's error (target: within 1 ms).
//
//   bench_live [notes (default 300, at most 16256)]

#include "BenchSupport.h"

#include "JackServer.h"
#include "PrivateNetwork.h"
#include "live/LinkSession.h"
#include "live/MidiClockTempo.h"
#include "live/MidiIn.h"
#include "live/Quantizer.h"

#include <ableton/Link.hpp>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

using namespace lumiplex_bench;
using namespace lumiplex_test;

namespace {

// Runs the event loop until `done` or `ms` have passed.
bool waitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void send(JackMidiSender &sender, std::initializer_list<unsigned char> bytes)
{
    QByteArray message;
    for (unsigned char b : bytes)
        message.append(char(b));
    sender.Send(message);
}

bool midi(int notes)
{
    JackServer server;
    JackMidiSender sender;
    QString error;
    if (!server.Start(&error) || !sender.Open(QStringLiteral("bench"), &error)) {
        std::fprintf(stderr, "no JACK: %s\n", qPrintable(error));
        return false;
    }
    MidiIn in(MidiIn::Systems::JackOnly);
    if (!in.Open(QStringLiteral("JACK:") + sender.PortName(), &error)) {
        std::fprintf(stderr, "MIDI in did not open: %s\n", qPrintable(error));
        return false;
    }

    // Connected once a message gets through: what is sent before the
    // connection is made goes nowhere.
    bool started = false;
    QObject::connect(&in, &MidiIn::Start, [&] { started = true; });
    if (!waitFor([&] {
            send(sender, {0xFA});
            return waitFor([&] { return started; }, 50);
        }, 5000)) {
        std::fprintf(stderr, "nothing came through MIDI in\n");
        return false;
    }
    // A server just started keeps its cycles unevenly for a moment.
    QThread::msleep(500);
    std::printf("MIDI clock through JACK (64 frames at 48 kHz), tempo after two beats (target: within 0.1 BPM):\n");
    MidiClockTempo tempo;
    int pulses = 0;
    QObject::connect(&in, &MidiIn::Clock, [&](qint64 us) {
        tempo.Pulse(us);
        ++pulses;
    });
    double worst = 0;
    for (double bpm : {60.0, 90.0, 120.0, 127.3, 140.0, 174.0, 240.0}) {
        tempo.Reset();
        pulses = 0;
        sender.StartClock(bpm, 49);
        if (!waitFor([&] { return pulses == 49; }, int(49 * 2500 / bpm) + 2000)) {
            // A cycle the server missed (an xrun) takes its MIDI with it.
            std::printf("  sender %6.2f BPM  %d of 49 pulses came: a JACK cycle was missed\n", bpm, pulses);
            worst = 1e9;
            continue;
        }
        const double off = tempo.Bpm() - bpm;
        worst = std::max(worst, std::abs(off));
        std::printf("  sender %6.2f BPM  read %8.4f BPM  off %+.4f BPM\n", bpm, tempo.Bpm(), off);
        QThread::msleep(1100);   // a pause between tempi: the reading starts afresh
        QCoreApplication::processEvents();
    }
    if (worst < 1e9)
        std::printf("  worst: %.4f BPM   target: 0.1 BPM   %s\n\n", worst, worst <= 0.1 ? "met" : "NOT MET");
    else
        std::printf("  not every clock came whole: NOT MET\n\n");

    std::printf("MIDI note latency, JACK cycle written to NoteOn on the window's thread (target: within 3 ms):\n");
    // Each note its own (note, velocity), to match it with its sending.
    std::vector<std::int64_t> heard(std::size_t(notes), -1);
    int came = 0;
    QObject::connect(&in, &MidiIn::NoteOn, [&](int, int note, int velocity) {
        const int i = (velocity - 1) * 128 + note;
        if (i >= 0 && i < notes && heard[std::size_t(i)] < 0) {
            heard[std::size_t(i)] = SteadyNowUs();
            ++came;
        }
    });
    const std::size_t before = sender.SentUs().size();
    QTimer pace;
    pace.setTimerType(Qt::PreciseTimer);
    int sent = 0;
    std::mt19937 random(7);
    QObject::connect(&pace, &QTimer::timeout, [&] {
        if (sent < notes) {
            send(sender, {0x90, static_cast<unsigned char>(sent % 128), static_cast<unsigned char>(1 + sent / 128)});
            ++sent;
            pace.setInterval(3 + int(random() % 5));
        }
    });
    pace.start(5);
    waitFor([&] { return came == notes; }, notes * 10 + 3000);
    pace.stop();
    const std::vector<std::int64_t> sentUs = sender.SentUs();
    std::vector<double> latencies;
    for (int i = 0; i < notes && before + std::size_t(i) < sentUs.size(); ++i)
        if (heard[std::size_t(i)] >= 0)
            latencies.push_back(double(heard[std::size_t(i)] - sentUs[before + std::size_t(i)]) / 1000.0);
    if (latencies.empty()) {
        std::fprintf(stderr, "no note came\n");
        return false;
    }
    const double p50 = percentile(latencies, 0.5), p99 = percentile(latencies, 0.99),
                 most = *std::max_element(latencies.begin(), latencies.end());
    std::printf("  %d notes (%d came): median %.3f ms  p99 %.3f ms  max %.3f ms   target: 3 ms   %s\n\n", notes, came,
                p50, p99, most,
                came < notes ? "NOT MET (notes lost)" : most <= 3 ? "met (max)" : p99 <= 3 ? "met (p99), not by the max" : "NOT MET");
    return true;
}

double OffBeatMs(double beat, double bpm)
{
    const double r = beat - std::floor(beat);
    return std::min(r, 1 - r) * 60'000.0 / bpm;
}

bool link(bool isolated, const QString &why)
{
    std::printf("Quantized launch against a Link peer's beat (target: within 1 ms):\n");
    if (!isolated) {
        std::printf("  not measured: %s (Link would multicast onto the machine's network)\n", qPrintable(why));
        return true;
    }
    LinkSession session(120);
    ableton::Link peer(124);
    peer.enable(true);
    session.SetEnabled(true);
    if (!waitFor([&] { return session.Peers() == 1; }, 15000)) {
        std::fprintf(stderr, "the Link peers did not meet\n");
        return false;
    }
    auto state = peer.captureAppSessionState();
    state.setTempo(124, peer.clock().micros());
    state.forceBeatAtTime(0, peer.clock().micros(), 4);
    peer.commitAppSessionState(state);
    if (!waitFor([&] { return std::abs(session.Tempo() - 124) < 1e-3; }, 5000)) {
        std::fprintf(stderr, "the session did not take the peer's tempo\n");
        return false;
    }
    QThread::msleep(200);
    std::mt19937 random(11);
    std::vector<double> errors;
    for (int trial = 0; trial < 40; ++trial) {
        QThread::usleep(50'000 + random() % 400'000);
        const std::int64_t now = session.NowUs();
        const std::int64_t start = QuantizedStartUs(Quantize::Beat, now, session.Grid(now, 4), {}, 4);
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        timer.setSingleShot(true);
        bool due = false;
        QObject::connect(&timer, &QTimer::timeout, [&] { due = true; });
        timer.start(std::max<std::int64_t>(0, (start - now) / 1000 - 1));
        waitFor([&] { return due; }, 5000);
        while (session.NowUs() < start) {
        }
        const auto at = peer.clock().micros();
        const double beat = peer.captureAppSessionState().beatAtTime(at, 4);
        errors.push_back(OffBeatMs(beat, 124));
    }
    const double p50 = percentile(errors, 0.5), most = *std::max_element(errors.begin(), errors.end());
    std::printf("  %zu launches on the beat at 124 BPM: median %.4f ms  max %.4f ms off the peer's beat   target: 1 ms   %s\n",
                errors.size(), p50, most, most <= 1 ? "met" : "NOT MET");
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    // Before any thread: the network namespace is this thread's.
    QString why;
    const bool isolated = EnterPrivateNetwork(&why);
    QCoreApplication app(argc, argv);
    const int notes = argc > 1 ? std::atoi(argv[1]) : 300;
    if (!midi(notes > 0 && notes <= 127 * 128 ? notes : 300))
        return 1;
    return link(isolated, why) ? 0 : 1;
}
