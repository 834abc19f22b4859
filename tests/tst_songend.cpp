// Songs played to their end, over and over, through a real sound server (a
// null sink the test starts): at each end the player, the show and the
// window stop and let go of the sound output, and nothing the sound
// server's thread still has to say reaches a sink that was let go of.
//
// What that thread does is read from Qt's own log of its PulseAudio output
// (the category qt.multimedia.pulseaudio.output): a stream callback that
// calls back into a sink names it. One that names a sink already stopped or
// destroyed is the fault, seen even when the freed memory happens not to
// crash. (The sanitizers do not see it: it happens inside Qt, which is not
// instrumented.) The window's sinks are out of the test's reach: there the
// program has to live through it; the callback crashes it on that thread,
// which blocks all signals, so the test dies without a word.
//
// A stress test (label "stress"): LUMIPLEX_SONG_ENDS sets the number of
// song ends per case (default 2); each takes about 2 s, mostly the null
// sink's slow start. For long runs raise Qt Test's watchdog as well, e.g.
// QTEST_FUNCTION_TIMEOUT=3600000 (ms).
#include "SongSupport.h"
#include "SoundServer.h"
#include "PulseProxy.h"
#include "WindowSupport.h"
#include "show/ShowStepper.h"
#include "show/SongClock.h"
#include "sound/MusicWaveView.h"

#include <QAudio>
#include <QLoggingCategory>
#include <QMutex>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <set>

using namespace lumiplex_test;

namespace {

int rounds()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("LUMIPLEX_SONG_ENDS", &ok);
    return ok && n > 0 ? n : 2;
}

// The sound output's callbacks as Qt logs them, from whichever thread.
class PulseWatch : public QObject
{
    Q_OBJECT
public:
    PulseWatch()
    {
        s_watch = this;
        QLoggingCategory::setFilterRules(QStringLiteral("qt.multimedia.pulseaudio.output.debug=true"));
        m_previous = qInstallMessageHandler(&PulseWatch::handle);
    }
    ~PulseWatch() override
    {
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
        s_watch = nullptr;
    }

    // Watches the platform sinks that play for `owner` now (Qt makes them
    // its children): once stopped, and after, no callback may name one.
    void Follow(QObject *owner)
    {
        for (QObject *child : owner->children()) {
            if (qstrcmp(child->metaObject()->className(), "QPulseAudioSink") != 0)
                continue;
            const quintptr address = reinterpret_cast<quintptr>(child);
            {
                QMutexLocker lock(&m_mutex);
                if (!m_followed.insert(address).second)
                    continue;
                m_letGo.erase(address);   // a new sink where an old one was
            }
            connect(child, SIGNAL(stateChanged(QAudio::State)), this, SLOT(sinkState(QAudio::State)),
                    Qt::DirectConnection);
            connect(child, &QObject::destroyed, this, [this, address] { letGo(address); }, Qt::DirectConnection);
        }
    }

    // Called on the sound server's thread as the sink starts draining the
    // song's end (Qt logs it just before asking the server).
    void OnDraining(std::function<void()> then)
    {
        QMutexLocker lock(&m_mutex);
        m_onDraining = std::move(then);
    }

    int Opened() const
    {
        QMutexLocker lock(&m_mutex);
        return m_opened;
    }
    QStringList Late() const
    {
        QMutexLocker lock(&m_mutex);
        return m_late;
    }

private slots:
    void sinkState(QAudio::State state)
    {
        if (state == QAudio::StoppedState)
            letGo(reinterpret_cast<quintptr>(sender()));
    }

private:
    void letGo(quintptr address)
    {
        QMutexLocker lock(&m_mutex);
        m_letGo.insert(address);
        m_followed.erase(address);
    }

    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        PulseWatch *watch = s_watch;
        if (watch && qstrcmp(context.category, "qt.multimedia.pulseaudio.output") == 0) {
            watch->note(message);
            return;
        }
        if (watch && watch->m_previous)
            watch->m_previous(type, context, message);
        else
            qt_message_output(type, context, message);
    }

    void note(const QString &message)
    {
        static const QRegularExpression drained(QStringLiteral("^Stream drained: (true|false) 0x([0-9a-f]+)"));
        std::function<void()> draining;
        {
            QMutexLocker lock(&m_mutex);
            if (message.startsWith(QLatin1String("Opening stream")))
                ++m_opened;
            if (message.startsWith(QLatin1String("Draining stream")))
                draining = m_onDraining;
            const QRegularExpressionMatch match = drained.match(message);
            // A drain that failed calls nothing back.
            if (match.hasMatch() && match.captured(1) == QLatin1String("true")
                && m_letGo.count(match.captured(2).toULongLong(nullptr, 16)))
                m_late << message;
        }
        if (draining)
            draining();
    }

    static inline PulseWatch *s_watch = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    std::set<quintptr> m_followed, m_letGo;
    std::function<void()> m_onDraining;
    int m_opened = 0;
    QStringList m_late;
};

} // namespace

class TestSongEnd : public QObject
{
    Q_OBJECT

    SoundServer m_server;
    PulseProxy m_proxy;
    std::unique_ptr<PulseWatch> m_watch;
    QTemporaryDir m_dir;

    // No callback so far reached a sink let go of.
    bool noneLate() const
    {
        const QStringList late = m_watch->Late();
        if (!late.isEmpty())
            qWarning("after the sink was let go of: %s", qPrintable(late.join(QStringLiteral("; "))));
        return late.isEmpty();
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_server.Start(&error), qPrintable(error));
        // The program reaches the server through the go-between, which
        // holds the server's answers back when a case asks.
        QVERIFY2(m_proxy.Start(m_server.SocketPath(), m_dir.filePath(QStringLiteral("proxy")), &error),
                 qPrintable(error));
        qputenv("PULSE_SERVER", QByteArray("unix:") + QFile::encodeName(m_proxy.Path()));
        // The go-between carries bytes, not the descriptors of shared memory.
        QFile conf(m_dir.filePath(QStringLiteral("client.conf")));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write("autospawn = no\nenable-shm = no\nenable-memfd = no\n");
        conf.close();
        qputenv("PULSE_CLIENTCONFIG", QFile::encodeName(conf.fileName()));
        m_watch = std::make_unique<PulseWatch>();
    }

    void cleanupTestCase()
    {
        QVERIFY2(m_watch->Opened() > 0, "Qt no longer logs its PulseAudio output: this test sees nothing");
        QVERIFY(noneLate());
        m_watch.reset();
    }

    void cleanup()
    {
        m_watch->OnDraining({});
        m_proxy.Hold(false);
        // Late answers for the last sink of a case still come.
        QTest::qWait(200);
        QVERIFY(noneLate());
    }

    // The server answers late at the song's end (a busy machine): from when
    // the sink starts draining the song's end, or else the player says it
    // ended, the go-between holds the server's answers until the player has
    // let go of the sink.
    void lateAnswers()
    {
        const auto song = MakeClickTrack(240, 0.3).audio;
        MusicPlayer player;
        QSignalSpy ended(&player, &MusicPlayer::Ended);
        std::atomic<bool> draining{false};
        m_watch->OnDraining([&] {
            m_proxy.Hold(true);
            draining = true;
        });
        for (int i = 0; i < rounds(); ++i) {
            draining = false;
            QString error;
            QVERIFY2(player.Play(song, 0, &error), qPrintable(error));
            m_watch->Follow(&player);
            QTRY_VERIFY_WITH_TIMEOUT(draining || ended.count() > i, 10000);
            m_proxy.Hold(true);
            QTest::qWait(30);   // the server answers meanwhile
            player.Stop();
            m_proxy.Hold(false);
            QTest::qWait(100);
            QVERIFY(noneLate());
        }
    }

    // The player alone, stopped at once at each end as a show does.
    void playerEnds()
    {
        const auto song = MakeClickTrack(240, 0.3).audio;
        MusicPlayer player;
        int ended = 0;
        connect(&player, &MusicPlayer::Ended, this, [&] {
            ++ended;
            player.Stop();
        });
        for (int i = 0; i < rounds(); ++i) {
            QString error;
            QVERIFY2(player.Play(song, 0, &error), qPrintable(error));
            m_watch->Follow(&player);
            QTRY_COMPARE_WITH_TIMEOUT(ended, i + 1, 10000);
            QVERIFY(noneLate());
        }
    }

    void showEnds_data()
    {
        QTest::addColumn<bool>("beats");
        QTest::addRow("FPS") << false;
        QTest::addRow("beats") << true;
    }

    void showEnds()
    {
        QFETCH(bool, beats);
        const ClickTrack track = MakeClickTrack(240, 0.4, 44100, 2, 0.05f, 50'000);
        const StepSchedule schedule = beats ? StepSchedule::Beats(0, track.beatsUs) : StepSchedule::Fps(0, 30);
        for (int i = 0; i < rounds(); ++i) {
            SongClock clock;
            ShowStepper stepper;
            connect(&clock, &ShowClock::Woken, &stepper, &ShowStepper::Poll);
            QSignalSpy ended(&clock, &ShowClock::Ended);
            QString error;
            QVERIFY2(clock.Play(track.audio, 0, 0, &error), qPrintable(error));
            stepper.Start(clock, schedule);
            m_watch->Follow(&clock.Player());
            QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 10000);
            QVERIFY(noneLate());
        }
    }

    void windowEnds_data()
    {
        showEnds_data();
    }

    // Show List in the real window, to the song's end, again and again
    // (from near the end: the beats are found on the whole song).
    void windowEnds()
    {
        QFETCH(bool, beats);
        const QString path = m_dir.filePath(QStringLiteral("end.wav"));
        QString error;
        QVERIFY(SaveAudioFile(path, *MakeClickTrack(240, 3).audio, &error));
        auto window = openWindow();
        QVERIFY(window);
        auto answer = answerFileDialog(path);
        click(*window, "ButtonMusic");
        QVERIFY(answer->answered());
        auto *view = widget<MusicWaveView>(*window, "MusicView");
        QTRY_VERIFY_WITH_TIMEOUT(!view->Beats().empty(), 30000);
        typeInto(*window, "EditCount", "3");
        click(*window, "ButtonNew");
        typeInto(*window, "EditFPS", "30");
        click(*window, beats ? "RadioStepBeats" : "RadioStepFPS");
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(view->XOf(2'600'000), view->height() / 2));
        auto *show = widget<QAbstractButton>(*window, "ButtonShowList");
        for (int i = 0; i < rounds(); ++i) {
            click(*window, "ButtonShowList");
            QCOMPARE(show->text(), QStringLiteral("STOP!"));
            QTRY_COMPARE_WITH_TIMEOUT(show->text(), QStringLiteral("Show List"), 10000);
        }
    }
};

QTEST_MAIN(TestSongEnd)
#include "tst_songend.moc"
