#pragma once

// A sound server of the test's own: PulseAudio with a null sink (no sound
// card), in a private runtime folder, reached by this process alone through
// PULSE_SERVER. Start it before anything asks for audio devices. It also
// records what the sink plays, placed on the host clock, to check that a
// song is heard and when. Under Wine the host runs it (Wine's sound driver
// is pointed at its socket) and records it.

#include "HostSupport.h"
#include "sound/AudioFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#ifndef _WIN32
#include <csignal>
#include <mutex>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern char **environ;
#endif

namespace lumiplex_test {

// What the null sink played: mono, the host clock's time its first sample
// was played, and the time from one sample to the next on the host clock
// (0: the nominal rate's). The null sink plays at its own pace, a little off
// the nominal rate (it rounds each block it plays down to the microsecond),
// which over minutes adds up to tens of milliseconds.
struct Recording
{
    std::shared_ptr<const AudioData> audio;
    std::int64_t startUs = 0;
    double usPerSample = 0;

    // When sample `i` was played, on the host clock.
    std::int64_t AtUs(std::int64_t i) const
    {
        const double step = usPerSample > 0 ? usPerSample : 1e6 / audio->sampleRate;
        return startUs + static_cast<std::int64_t>(std::llround(static_cast<double>(i) * step));
    }

    // Where sound begins after a quiet stretch: onsets louder than
    // `threshold`, at least `gapUs` apart, in host clock microseconds.
    std::vector<std::int64_t> Onsets(float threshold = 0.4f, std::int64_t gapUs = 150'000) const
    {
        std::vector<std::int64_t> onsets;
        if (!audio)
            return onsets;
        std::int64_t last = -gapUs;
        const std::int64_t frames = audio->Frames();
        for (std::int64_t i = 0; i < frames; ++i) {
            float level = 0;
            for (int c = 0; c < audio->channels; ++c)
                level = std::max(level, std::abs(audio->samples[std::size_t(i * audio->channels + c)]));
            const std::int64_t us = i * 1'000'000 / audio->sampleRate;
            if (level >= threshold) {
                if (us - last >= gapUs)
                    onsets.push_back(AtUs(i));
                last = us;
            }
        }
        return onsets;
    }
};

#ifdef _WIN32

class SoundServer
{
public:
    ~SoundServer() { Stop(); }
    bool Start(QString *error)
    {
        QString answer;
        if (!HostLink::instance().ask(QStringLiteral("sound start"), &answer)) {
            *error = answer;
            return false;
        }
        m_running = true;
        return true;
    }
    void Stop()
    {
        if (m_running)
            HostLink::instance().ask(QStringLiteral("sound stop"));
        m_running = false;
    }
    bool StartRecording(QString *error) { return HostLink::instance().ask(QStringLiteral("record start"), error); }
    bool StopRecording(Recording *recording, QString *error)
    {
        QString answer;
        if (!HostLink::instance().ask(QStringLiteral("record stop"), &answer)) {
            *error = answer;
            return false;
        }
        // "PATH T0 STEP": the path may hold spaces, the numbers do not.
        const int step = answer.lastIndexOf(u' ');
        const int start = answer.lastIndexOf(u' ', step - 1);
        recording->startUs = answer.mid(start + 1, step - start - 1).toLongLong();
        recording->usPerSample = answer.mid(step + 1).toDouble();
        recording->audio = LoadAudioFile(answer.left(start), error);
        return recording->audio != nullptr;
    }

private:
    bool m_running = false;
};

#else

class SoundServer
{
public:
    SoundServer()
    {
        // A server that goes away under a test says so, with its last words.
        QObject::connect(&m_server, &QProcess::finished, [this](int code, QProcess::ExitStatus status) {
            if (!m_stopping)
                qWarning("pulseaudio ended during the test (%s, exit code %d): %s",
                         status == QProcess::CrashExit ? "crashed" : "exited", code, qPrintable(serverLog()));
        });
    }
    ~SoundServer() { Stop(); }

    // False with the reason in `error` when no server came up.
    bool Start(QString *error)
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        if (program.isEmpty()) {
            *error = QStringLiteral("pulseaudio is not installed (./build.sh test installs it)");
            return false;
        }
        m_dir = std::make_unique<QTemporaryDir>();
        if (!m_dir->isValid()) {
            *error = m_dir->errorString();
            return false;
        }
        const QString runtime = m_dir->path();
        QDir(runtime).mkpath(QStringLiteral("pulse"));
        const QString socket = runtime + QStringLiteral("/pulse/native");
        m_socket = socket;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Its own home and runtime folder: no cookie, config or socket of
        // anyone else's is read or touched. As root PulseAudio warns but runs.
        env.insert(QStringLiteral("HOME"), runtime);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), runtime + QStringLiteral("/config"));
        env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), runtime + QStringLiteral("/pulse"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        env.remove(QStringLiteral("DISPLAY"));
        m_server.setProcessEnvironment(env);
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        // The server's own log, in its folder: a test that dies leaves the
        // folder behind (<temp>/<test>-XXXXXX), log and all.
        m_log = runtime + QStringLiteral("/pulseaudio.log");
        m_server.setStandardOutputFile(m_log);
        // A test that dies takes its server with it.
        m_server.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_stopping = false;
        m_server.start(program, {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                                 QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=false"),
                                 QStringLiteral("--system=false"), QStringLiteral("--realtime=false"),
                                 QStringLiteral("--high-priority=false"), QStringLiteral("--log-target=stderr"),
                                 QStringLiteral("--load=module-null-sink sink_name=lumiplex_null"),
                                 // Anonymous: the socket sits in a folder only we can enter.
                                 QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=")
                                     + socket});
        if (!m_server.waitForStarted(5000)) {
            *error = m_server.errorString();
            return false;
        }
        // Up when its socket is there; the null sink is loaded before it.
        QElapsedTimer waited;
        waited.start();
        while (!QFile::exists(socket)) {
            if (m_server.state() != QProcess::Running || waited.elapsed() > 10000) {
                m_server.waitForFinished(1000);
                *error = QStringLiteral("pulseaudio did not come up: ") + serverLog();
                Stop();
                return false;
            }
            QThread::msleep(20);
        }
        qputenv("PULSE_SERVER", QByteArray("unix:") + QFile::encodeName(socket));
        // Never start or look for another server.
        qputenv("PULSE_CLIENTCONFIG", QFile::encodeName(runtime + QStringLiteral("/client.conf")));
        QFile conf(runtime + QStringLiteral("/client.conf"));
        if (conf.open(QIODevice::WriteOnly))
            conf.write("autospawn = no\n");
        return true;
    }

    // Records the null sink's monitor until StopRecording.
    bool StartRecording(QString *error)
    {
        const QByteArray program = QFile::encodeName(QStandardPaths::findExecutable(QStringLiteral("parec")));
        int pipe[2];
        if (program.isEmpty() || ::pipe(pipe) != 0) {
            *error = QStringLiteral("parec is not installed (it comes with pulseaudio-utils)");
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipe[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipe[0]);
        posix_spawn_file_actions_addclose(&actions, pipe[1]);
        // Small fragments: each arrives soon after the sink rendered it, so the
        // times of arrival place the samples on the host clock.
        const QByteArray rate = "--rate=" + QByteArray::number(kRecordRate);
        const QByteArray latency = "--latency-msec=" + QByteArray::number(kRecordLatencyUs / 1000);
        const char *argv[] = {program.constData(), "-d", "lumiplex_null.monitor", "--raw", "--format=float32le",
                              rate.constData(), "--channels=1", latency.constData(), nullptr};
        const int spawned = posix_spawn(&m_recorder, program.constData(), &actions, nullptr,
                                        const_cast<char *const *>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipe[1]);
        if (spawned != 0) {
            ::close(pipe[0]);
            m_recorder = 0;
            *error = QStringLiteral("parec did not start");
            return false;
        }
        m_recorded.clear();
        m_reader = std::thread([this, fd = pipe[0]] {
            char buffer[4096];
            for (;;) {
                const ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                const std::int64_t at = HostClockUs();
                std::lock_guard<std::mutex> hold(m_recordedMutex);
                m_recorded.emplace_back(at, QByteArray(buffer, int(n)));
            }
            ::close(fd);
        });
        // Recording from the moment this returns: the monitor's silence flows.
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            {
                std::lock_guard<std::mutex> hold(m_recordedMutex);
                if (!m_recorded.empty()) {
                    m_leadUs = RenderedAheadUs();
                    return true;
                }
            }
            if (waited.elapsed() > 10000) {
                Recording ignored;
                StopRecording(&ignored, error);
                *error = QStringLiteral("parec did not record");
                return false;
            }
            QThread::msleep(5);
        }
    }
    bool StopRecording(Recording *recording, QString *error)
    {
        if (m_recorder <= 0) {
            *error = QStringLiteral("nothing is being recorded");
            return false;
        }
        ::kill(m_recorder, SIGTERM);
        ::waitpid(m_recorder, nullptr, 0);
        m_recorder = 0;
        m_reader.join();
        auto audio = std::make_shared<AudioData>();
        audio->channels = 1;
        audio->sampleRate = kRecordRate;
        QByteArray all;
        std::vector<std::pair<std::int64_t, std::int64_t>> arrived;   // samples so far, when they had come
        for (const auto &[at, bytes] : m_recorded) {
            all += bytes;
            arrived.emplace_back(all.size() / std::int64_t(sizeof(float)), at);
        }
        audio->samples.resize(std::size_t(all.size()) / sizeof(float));
        std::memcpy(audio->samples.data(), all.constData(), audio->samples.size() * sizeof(float));
        recording->audio = audio;
        PlaceOnHostClock(arrived, recording);
        // A sample reaches the monitor as the sink renders it, which it does
        // ahead of playing it by its latency.
        recording->startUs += m_leadUs;
        return true;
    }

    // Places the samples by when they arrived: each piece arrived after the
    // sink had rendered its last sample, so the samples lie on a line just
    // below the arrivals (the sink renders at a steady pace, though not quite
    // the nominal one). For each half second of the recording the piece
    // that came soonest after its samples, and a straight line through those
    // (least squares, again without those more than a millisecond above the
    // first line: half seconds when every piece came late).
    static void PlaceOnHostClock(const std::vector<std::pair<std::int64_t, std::int64_t>> &arrived,
                                 Recording *recording)
    {
        const double nominal = 1e6 / kRecordRate;
        std::vector<std::pair<double, double>> soonest;   // samples, arrival less their nominal time
        for (const auto &[samples, at] : arrived) {
            const std::size_t window = std::size_t(samples / (kRecordRate / 2));
            const double early = double(at) - double(samples) * nominal;
            if (soonest.size() <= window)
                soonest.resize(window + 1, {-1, 0});
            if (soonest[window].first < 0 || early < soonest[window].second)
                soonest[window] = {double(samples), early};
        }
        soonest.erase(std::remove_if(soonest.begin(), soonest.end(), [](const auto &p) { return p.first < 0; }),
                      soonest.end());
        // Sums of host clock times lose their last digits: taken from the first.
        const double base = soonest.empty() ? double(HostClockUs()) : soonest.front().second;
        for (auto &point : soonest)
            point.second -= base;
        double offset = 0, slope = 0;   // early = base + offset + slope * samples
        auto fit = [&](double dropAboveUs) {
            double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
            for (const auto &[x, y] : soonest) {
                if (y - (offset + slope * x) > dropAboveUs)
                    continue;
                n += 1;
                sx += x;
                sy += y;
                sxx += x * x;
                sxy += x * y;
            }
            const double d = n * sxx - sx * sx;
            slope = n >= 2 && d > 0 ? (n * sxy - sx * sy) / d : 0;
            offset = n > 0 ? (sy - slope * sx) / n : 0;
        };
        if (soonest.size() >= 4) {
            fit(1e300);
            fit(1000);
        } else {
            // Too short to tell the pace: the nominal one, from the earliest bound.
            for (const auto &point : soonest)
                offset = std::min(offset, point.second);
        }
        recording->startUs = std::llround(base + offset);
        recording->usPerSample = nominal + slope;
    }

    // How far ahead of playing it the null sink renders what it plays: its
    // latency as configured (the shortest any client asked of it, the
    // recorder's own while nothing else asks less), from pactl.
    std::int64_t RenderedAheadUs() const
    {
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sinks")});
        if (!pactl.waitForFinished(5000))
            return kRecordLatencyUs;
        static const QRegularExpression configured(QStringLiteral("Latency: \\d+ usec, configured (\\d+) usec"));
        const QRegularExpressionMatch match = configured.match(QString::fromLocal8Bit(pactl.readAllStandardOutput()));
        return match.hasMatch() ? match.captured(1).toLongLong() : kRecordLatencyUs;
    }

    void Stop()
    {
        if (m_recorder > 0) {
            Recording ignored;
            QString error;
            StopRecording(&ignored, &error);
        }
        m_stopping = true;
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            if (!m_server.waitForFinished(3000)) {
                m_server.kill();
                m_server.waitForFinished(3000);
            }
        }
        m_dir.reset();
    }

    // Where the server listens.
    QString SocketPath() const { return m_socket; }

    // A second sink that plays into the null sink from afar, as a wireless
    // speaker does: a tunnel through the server's own socket, whose latency
    // (some 100 ms) the server reports for it. What plays to it is heard,
    // and recorded, at the null sink. Its name, for PULSE_SINK; empty, with
    // the reason, when it could not be made.
    QString AddFarSink(QString *error)
    {
        const QString name = QStringLiteral("lumiplex_far");
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"),
                    {QStringLiteral("load-module"), QStringLiteral("module-tunnel-sink-new"),
                     QStringLiteral("server=unix:") + m_socket, QStringLiteral("sink=lumiplex_null"),
                     QStringLiteral("sink_name=") + name});
        if (!pactl.waitForFinished(5000) || pactl.exitCode() != 0) {
            *error = QStringLiteral("pactl load-module failed: ") + QString::fromLocal8Bit(pactl.readAllStandardError());
            return QString();
        }
        // The tunnel connects on its own: its sink is there once it has.
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 10000) {
            QProcess list;
            list.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sinks"), QStringLiteral("short")});
            if (list.waitForFinished(5000) && QString::fromLocal8Bit(list.readAllStandardOutput()).contains(name))
                return name;
            QThread::msleep(50);
        }
        *error = QStringLiteral("the tunnel's sink did not come up");
        return QString();
    }

private:
    QString serverLog() const
    {
        QFile log(m_log);
        return log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll()).trimmed() : QString();
    }

    static constexpr int kRecordRate = 44100;
    // What the recorder asks of the sink: the monitor delivers in pieces of
    // this length, and the sink renders this far ahead of playing.
    static constexpr std::int64_t kRecordLatencyUs = 1000;

    QProcess m_server;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_log;
    QString m_socket;
    bool m_stopping = false;
    pid_t m_recorder = 0;
    std::int64_t m_leadUs = 0;
    std::thread m_reader;
    std::mutex m_recordedMutex;
    std::vector<std::pair<std::int64_t, QByteArray>> m_recorded;
};

#endif

} // namespace lumiplex_test
