#pragma once

// A JACK server of the test's own, with its dummy backend (no sound card,
// no MIDI device), under a private name so that tests running side by side
// never meet; and a JACK MIDI client of the test's own that sends notes and
// a clock into it, as a controller or a drum machine would. Start the
// server before anything looks for MIDI inputs: it points this process's
// JACK clients (RtMidi's among them) at it and nowhere else.
//
// Linux only: under Wine the Windows side has no JACK.

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QThread>

#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <sys/prctl.h>
#include <unistd.h>
#include <vector>

namespace lumiplex_test {

inline std::int64_t SteadyNowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class JackServer
{
public:
    ~JackServer() { Stop(); }

    // `periodFrames` at 48 kHz: 64 frames, a cycle every 1.3 ms.
    bool Start(QString *error, int periodFrames = 64)
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("jackd"));
        if (program.isEmpty()) {
            *error = QStringLiteral("jackd is not installed (./build.sh test installs jackd2)");
            return false;
        }
        static std::atomic<int> serial{0};
        m_name = QStringLiteral("lumiplex-test-%1-%2").arg(::getpid()).arg(serial++);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // No D-Bus device reservation, no other server's settings.
        env.insert(QStringLiteral("JACK_NO_AUDIO_RESERVATION"), QStringLiteral("1"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        m_server.setProcessEnvironment(env);
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        // A test that dies takes its server with it.
        m_server.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_server.start(program, {QStringLiteral("--no-realtime"), QStringLiteral("-n"), m_name,
                                 QStringLiteral("-d"), QStringLiteral("dummy"), QStringLiteral("-r"),
                                 QStringLiteral("48000"), QStringLiteral("-p"), QString::number(periodFrames),
                                 QStringLiteral("-C"), QStringLiteral("0"), QStringLiteral("-P"), QStringLiteral("0")});
        if (!m_server.waitForStarted(5000)) {
            *error = m_server.errorString();
            return false;
        }
        // Up when a client gets in. Until then libjack says on stderr that
        // it is not; and what it says later the test's output need not carry.
        jack_set_error_function([](const char *) {});
        jack_set_info_function([](const char *) {});
        const QByteArray name = m_name.toUtf8();
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            jack_status_t status{};
            if (jack_client_t *probe = jack_client_open("lumiplex-probe",
                                                        jack_options_t(JackNoStartServer | JackServerName), &status,
                                                        name.constData())) {
                jack_client_close(probe);
                break;
            }
            if (m_server.state() != QProcess::Running || waited.elapsed() > 10000) {
                m_server.waitForFinished(1000);
                *error = QStringLiteral("jackd did not come up: ") + QString::fromLocal8Bit(m_server.readAll());
                Stop();
                return false;
            }
            QThread::msleep(20);
        }
        // Every JACK client of this process goes to this server, and none
        // starts one of its own.
        qputenv("JACK_DEFAULT_SERVER", name);
        qputenv("JACK_NO_START_SERVER", "1");
        return true;
    }

    void Stop()
    {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            if (!m_server.waitForFinished(5000)) {
                m_server.kill();
                m_server.waitForFinished(3000);
            }
        }
    }

    QString Name() const { return m_name; }

private:
    QProcess m_server;
    QString m_name;
};

// A JACK client with one MIDI output, "<client>:out". Messages handed to
// Send go out at the start of the next cycle; a clock goes out pulse by
// pulse at its exact frames.
class JackMidiSender
{
public:
    ~JackMidiSender() { Close(); }

    bool Open(const QString &clientName, QString *error)
    {
        jack_status_t status{};
        m_client = jack_client_open(clientName.toUtf8().constData(), JackNoStartServer, &status);
        if (!m_client) {
            *error = QStringLiteral("no JACK client (status %1)").arg(int(status));
            return false;
        }
        m_port = jack_port_register(m_client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        m_rate = jack_get_sample_rate(m_client);
        jack_set_process_callback(m_client, &JackMidiSender::Process, this);
        if (!m_port || jack_activate(m_client) != 0) {
            *error = QStringLiteral("the JACK client's MIDI output did not start");
            Close();
            return false;
        }
        return true;
    }

    void Close()
    {
        if (m_client) {
            jack_deactivate(m_client);
            jack_client_close(m_client);
            m_client = nullptr;
        }
    }

    QString PortName() const { return QString::fromUtf8(jack_port_name(m_port)); }

    // Sends the bytes as one message; returns at once.
    void Send(const QByteArray &bytes)
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_queue.push_back(bytes);
    }
    // The steady clock's time of each message sent by Send, when its cycle
    // wrote it out, in order.
    std::vector<std::int64_t> SentUs()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_sentUs;
    }

    // A clock of `pulses` pulses at `bpm` from the next cycle on.
    void StartClock(double bpm, int pulses)
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_clockFramesPerPulse = double(m_rate) * 60.0 / (bpm * 24);
        m_clockLeft = pulses;
        m_clockNext = -1;
    }
    bool ClockDone()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_clockLeft == 0;
    }

private:
    static int Process(jack_nframes_t frames, void *self)
    {
        static_cast<JackMidiSender *>(self)->Cycle(frames);
        return 0;
    }

    void Cycle(jack_nframes_t frames)
    {
        void *buffer = jack_port_get_buffer(m_port, frames);
        jack_midi_clear_buffer(buffer);
        const double start = double(jack_last_frame_time(m_client));
        std::lock_guard<std::mutex> hold(m_mutex);
        std::vector<std::pair<jack_nframes_t, QByteArray>> out;
        for (const QByteArray &bytes : m_queue) {
            out.emplace_back(0, bytes);
            m_sentUs.push_back(SteadyNowUs());
        }
        m_queue.clear();
        if (m_clockLeft > 0 && m_clockNext < 0)
            m_clockNext = start;
        while (m_clockLeft > 0 && m_clockNext < start + frames) {
            const jack_nframes_t at = jack_nframes_t(std::max(0.0, std::floor(m_clockNext - start)));
            out.emplace_back(at, QByteArray("\xf8"));
            m_clockNext += m_clockFramesPerPulse;
            --m_clockLeft;
        }
        std::stable_sort(out.begin(), out.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        for (const auto &[at, bytes] : out)
            jack_midi_event_write(buffer, at, reinterpret_cast<const jack_midi_data_t *>(bytes.constData()),
                                  std::size_t(bytes.size()));
    }

    jack_client_t *m_client = nullptr;
    jack_port_t *m_port = nullptr;
    jack_nframes_t m_rate = 48000;
    std::mutex m_mutex;
    std::vector<QByteArray> m_queue;
    std::vector<std::int64_t> m_sentUs;
    double m_clockFramesPerPulse = 0;
    int m_clockLeft = 0;
    double m_clockNext = -1;
};

} // namespace lumiplex_test
