// Live play through the real window, from what the player does to the light:
//
// Key: the list focused, pad 1's key pressed (as the window gets it), to
// the pad's first frame where the projector has it whole (its arrival at the
// far end of a pseudo-terminal plus its 15 bytes' time on the line, which a
// pseudo-terminal does not take); quantize Off, at 30 FPS, once with no show
// running and once while another pad's loop plays. Target: within one step
// + 2 ms.
//
// MIDI note: a JACK client of the bench's own (on a JACK server of its own,
// dummy backend, 64 frames at 48 kHz) sends the note pad 1 learned; from the
// moment its cycle wrote the note to the same first frame. Target: 3 ms
// (quantize Off: no quantum).
//
// Link: in a network of the bench's own (loopback alone), a second Link peer
// in this process sets 124 BPM and the phase; the window joins with "Link",
// quantize Beat. Pad 1's key at a random moment: where the projector has the
// pad's first frame, read on the peer's own timeline, against the nearest
// whole beat. Target: within 1 ms.
//
//   bench_pads [presses per case (default 100)]

#include "BenchSupport.h"

#include "JackServer.h"
#include "PrivateNetwork.h"
#include "TimedFarEnd.h"
#include "WindowSupport.h"
#include "ListSupport.h"

#include <ableton/Link.hpp>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

using namespace lumiplex_bench;
using namespace lumiplex_test;

namespace {

constexpr unsigned kBaud = 128000;
constexpr int kFps = 30;

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// The first frame from `afterUs` on whose first lit cell is `cell`, where
// the projector has it: -1 when none came.
std::int64_t firstFrameOf(const std::vector<TimedFrame> &frames, int cell, std::int64_t afterUs)
{
    for (const TimedFrame &frame : frames) {
        if (frame.atUs < afterUs)
            continue;
        int lit = 0;
        while (lit < kCellCount && !frame.cells[std::size_t(lit)])
            ++lit;
        if (lit == cell)
            return frame.atUs + LineTimeUs(kBaud);
    }
    return -1;
}

void print(const char *what, const std::vector<double> &ms, int asked, double targetMs)
{
    if (ms.empty()) {
        std::printf("  %-38s no frame came   NOT MET\n", what);
        return;
    }
    const double most = *std::max_element(ms.begin(), ms.end());
    std::printf("  %-38s %3zu of %3d  median %6.3f  p99 %6.3f  max %6.3f ms   target %.1f ms   %s\n", what,
                ms.size(), asked, percentile(ms, 0.5), percentile(ms, 0.99), most, targetMs,
                int(ms.size()) < asked ? "NOT MET (frames missing)"
                : most <= targetMs     ? "met (max)"
                : percentile(ms, 0.99) <= targetMs ? "met (p99), not by the max"
                                                   : "NOT MET");
}

// Pad `pad` (1-based) set from `rows` in `mode`, through its context menu.
bool setPad(MainApp &window, int pad, std::initializer_list<int> rows, const QString &mode)
{
    QListWidget *list = elementList(window);
    list->clearSelection();
    for (int r : rows)
        list->item(r)->setSelected(true);
    QWidget *button = window.findChild<QWidget *>(QStringLiteral("Pad%1").arg(pad));
    return button && chooseMenuEntry(button, QStringLiteral("Set from selected rows")) && chooseMenuEntry(button, mode);
}

} // namespace

int main(int argc, char **argv)
{
    // Before any thread: the network namespace is this thread's.
    QString why;
    const bool isolated = EnterPrivateNetwork(&why);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const int presses = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;

    // Before anything looks for MIDI inputs: the window's are this server's.
    JackServer server;
    JackMidiSender sender;
    QString error;
    const bool jack = server.Start(&error) && sender.Open(QStringLiteral("bench"), &error);
    if (!jack)
        std::fprintf(stderr, "no JACK (%s): the MIDI figures are left out\n", qPrintable(error));

    auto window = openWindow();
    if (!window)
        return 1;
    Pty pty;
    widget<QComboBox>(*window, "ComboPort")->setItemText(7, pty.path());
    widget<QComboBox>(*window, "ComboBaud")->setCurrentText(QString::number(kBaud));
    typeInto(*window, "EditCount", "4");
    click(*window, "ButtonNew");
    QListWidget *list = elementList(*window);
    for (int r = 0; r < 4; ++r)
        (*window->Elements().Find(list->item(r))->pattern)[std::size_t(r * 10 + 5)] = 1;
    typeInto(*window, "EditFPS", QString::number(kFps));
    click(*window, "ButtonLive");
    // Pad 1 fires row 1 once; pad 2 loops rows 2 and 3, the show a pad fires
    // into.
    if (!setPad(*window, 1, {1}, QStringLiteral("Once")) || !setPad(*window, 2, {2, 3}, QStringLiteral("Loop"))) {
        std::fprintf(stderr, "the pads could not be set\n");
        return 1;
    }
    click(*window, "ButtonConnect");
    if (widget<QPushButton>(*window, "ButtonConnect")->text() != QStringLiteral("Disconnect")) {
        std::fprintf(stderr, "the pseudo-terminal did not connect\n");
        return 1;
    }
    window->activateWindow();
    list->setFocus();
    runFor(200);
    TimedFarEnd farEnd(pty);

    auto stop = [&] {
        QTest::keyClick(list, Qt::Key_Escape);
        runFor(60);
    };
    std::mt19937 random(11);
    const double stepMs = 1000.0 / kFps;
    std::printf("Live play through the window at %d FPS, quantize Off, the projector on a %u-baud line; from the\n"
                "press to the pad's first frame where the projector has it whole (far end + %.3f ms of line):\n",
                kFps, kBaud, LineTimeUs(kBaud) / 1000.0);

    // Each press at a random moment of the step, from idle or into a loop.
    for (const bool intoLoop : {false, true}) {
        std::vector<double> ms;
        for (int i = 0; i < presses; ++i) {
            if (intoLoop) {
                QTest::keyClick(list, Qt::Key_2);
                runFor(100);
            }
            runFor(int(random() % 34));
            const std::int64_t pressedUs = HostClockUs();
            QTest::keyClick(list, Qt::Key_1);
            runFor(int(stepMs) + 30);
            const std::int64_t at = firstFrameOf(FramesOf(farEnd.Take()), 15, pressedUs);
            if (at >= 0)
                ms.push_back((at - pressedUs) / 1000.0);
            stop();
            farEnd.Take();
        }
        print(intoLoop ? "key 1 while pad 2's loop plays" : "key 1, no show running", ms, presses, stepMs + 2);
        std::fflush(stdout);
    }

    if (jack) {
        auto *midiIn = widget<QComboBox>(*window, "ComboMidiIn");
        midiIn->showPopup();   // the box looks its inputs up as it opens
        const int index = midiIn->findData(QStringLiteral("JACK:") + sender.PortName());
        midiIn->hidePopup();
        if (index <= 0) {
            std::fprintf(stderr, "the window did not list %s\n", qPrintable(sender.PortName()));
            return 1;
        }
        midiIn->setCurrentIndex(index);
        emit midiIn->activated(index);
        QWidget *pad1 = window->findChild<QWidget *>(QStringLiteral("Pad1"));
        if (!chooseMenuEntry(pad1, QStringLiteral("Learn MIDI note"))) {
            std::fprintf(stderr, "Learn MIDI note was not offered\n");
            return 1;
        }
        // Learned once a note gets through: what is sent before the JACK
        // connection is made goes nowhere.
        QElapsedTimer waited;
        waited.start();
        while (!window->statusBar()->currentMessage().startsWith(QStringLiteral("Pad 1 fires on"))
               && waited.elapsed() < 5000) {
            sender.Send(QByteArray("\x90\x24\x64", 3));
            runFor(50);
            sender.Send(QByteArray("\x80\x24\x00", 3));
            runFor(50);
        }
        if (!window->statusBar()->currentMessage().startsWith(QStringLiteral("Pad 1 fires on"))) {
            std::fprintf(stderr, "pad 1 learned no note\n");
            return 1;
        }
        runFor(300);
        stop();
        farEnd.Take();
        std::vector<double> ms;
        for (int i = 0; i < presses; ++i) {
            runFor(int(random() % 34));
            const std::size_t before = sender.SentUs().size();
            sender.Send(QByteArray("\x90\x24\x64", 3));
            runFor(int(stepMs) + 30);
            sender.Send(QByteArray("\x80\x24\x00", 3));
            const std::vector<std::int64_t> sent = sender.SentUs();
            if (sent.size() > before) {
                const std::int64_t at = firstFrameOf(FramesOf(farEnd.Take()), 15, sent[before]);
                if (at >= 0)
                    ms.push_back((at - sent[before]) / 1000.0);
            }
            stop();
            farEnd.Take();
        }
        print("MIDI note on (JACK cycle written)", ms, presses, 3);
    }

    if (!isolated) {
        std::printf("  Link: not measured: %s (Link would multicast onto the machine's network)\n", qPrintable(why));
    } else {
        ableton::Link peer(124);
        peer.enable(true);
        widget<QCheckBox>(*window, "CheckLink")->click();
        QElapsedTimer met;
        met.start();
        while (peer.numPeers() < 1 && met.elapsed() < 15000)
            runFor(50);
        auto state = peer.captureAppSessionState();
        state.setTempo(124, peer.clock().micros());
        state.forceBeatAtTime(0, peer.clock().micros(), 4);
        peer.commitAppSessionState(state);
        while (widget<QLineEdit>(*window, "EditBpm")->text() != QStringLiteral("124.00") && met.elapsed() < 20000)
            runFor(50);
        if (widget<QLineEdit>(*window, "EditBpm")->text() != QStringLiteral("124.00")) {
            std::fprintf(stderr, "the window did not take the Link peer's tempo\n");
            return 1;
        }
        auto *quantize = widget<QComboBox>(*window, "ComboQuantize");
        quantize->setCurrentText(QStringLiteral("Beat"));
        emit quantize->activated(quantize->currentIndex());
        // The keys go to the pads from the list, in the active window.
        window->activateWindow();
        list->setFocus();
        runFor(300);
        if (QApplication::focusWidget() != list) {
            std::fprintf(stderr, "the list did not take the keyboard\n");
            return 1;
        }
        farEnd.Take();
        const double beatMs = 60'000.0 / 124;
        std::vector<double> off;
        for (int i = 0; i < presses; ++i) {
            runFor(50 + int(random() % 400));
            const std::int64_t pressedUs = HostClockUs();
            QTest::keyClick(list, Qt::Key_1);
            runFor(int(beatMs) + 80);
            const std::int64_t at = firstFrameOf(FramesOf(farEnd.Take()), 15, pressedUs);
            stop();
            farEnd.Take();
            if (at < 0)
                continue;
            // Link keeps time on a clock of its own (on Linux the raw
            // monotonic one): the frame's moment read on it.
            const std::int64_t linkLessHost = peer.clock().micros().count() - HostClockUs();
            const double beat =
                peer.captureAppSessionState().beatAtTime(std::chrono::microseconds(at + linkLessHost), 4);
            off.push_back(std::abs(beat - std::round(beat)) * beatMs);
        }
        print("key 1 quantized to a Link peer's beat", off, presses, 1);
    }
    click(*window, "ButtonConnect");
    return 0;
}
