#pragma once

// A sound server of the test's own: PulseAudio with a null sink (no sound
// card), in a private runtime folder, reached by this process alone through
// PULSE_SERVER. Start it before anything asks Qt for audio devices.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QElapsedTimer>

#include <csignal>
#include <memory>
#include <sys/prctl.h>

namespace lumiplex_test {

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

    void Stop()
    {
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

private:
    QString serverLog() const
    {
        QFile log(m_log);
        return log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll()).trimmed() : QString();
    }

    QProcess m_server;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_log;
    QString m_socket;
    bool m_stopping = false;
};

} // namespace lumiplex_test
