// Songs played to their end, over and over, through a real sound server (a
// null sink the test starts): at each end the player, the show and the
// window stop and let go of the sound output, each end is said once, and
// nothing the sound server still has to say after a Stop reaches the player
// (no Ended or Failed after it; under the sanitizers, no use of what was
// let go of). A server that holds its answers back, as a busy one does,
// never holds up Stop, nor Play beyond its wait.
//
// A stress test (label "stress"): LUMIPLEX_SONG_ENDS sets the number of
// song ends per case (default 2). For long runs raise Qt Test's watchdog as
// well, e.g. QTEST_FUNCTION_TIMEOUT=3600000 (ms).
#include "SongSupport.h"
#include "SoundServer.h"
#include "WindowSupport.h"
#include "show/ShowStepper.h"
#include "show/SongClock.h"
#include "sound/MusicWaveView.h"

#ifndef _WIN32
#include "PulseProxy.h"
#endif
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace lumiplex_test;

namespace {

int rounds()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("LUMIPLEX_SONG_ENDS", &ok);
    return ok && n > 0 ? n : 2;
}

} // namespace

class TestSongEnd : public QObject
{
    Q_OBJECT

    SoundServer m_server;
#ifndef _WIN32
    PulseProxy m_proxy;
#endif
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_server.Start(&error), qPrintable(error));
#ifndef _WIN32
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
#endif
    }

#ifndef _WIN32
    void cleanup() { m_proxy.Hold(false); }
#endif

    // The server answers late at the song's end (a busy machine): as the
    // song's last moments play, the go-between holds the server's answers;
    // Stop returns all the same (were it to wait for the server, it would
    // wait for good), and what the server says once it answers again
    // reaches nobody.
    void stopWhileTheServerHolds()
    {
#ifdef _WIN32
        QSKIP("the go-between stands before PulseAudio's socket: Linux only (Windows plays through WASAPI)");
#else
        const auto song = MakeClickTrack(240, 0.3).audio;
        const std::unique_ptr<SongOutput> output = MakeSongOutput();
        SongOutput &player = *output;
        QSignalSpy ended(&player, &SongOutput::Ended);
        QSignalSpy failed(&player, &SongOutput::Failed);
        for (int i = 0; i < rounds(); ++i) {
            QString error;
            QVERIFY2(player.Play(song, 0, &error), qPrintable(error));
            const int endedBefore = ended.count();
            QTRY_VERIFY_WITH_TIMEOUT(player.ClockUs() >= song->DurationUs() - 60'000 || ended.count() > endedBefore,
                                     10000);
            m_proxy.Hold(true);
            QTest::qWait(30);   // the server answers meanwhile
            player.Stop();
            const int endedAtStop = ended.count();
            m_proxy.Hold(false);
            QTest::qWait(100);
            QCOMPARE(ended.count(), endedAtStop);
            QCOMPARE(failed.count(), 0);
            QVERIFY(!player.IsPlaying());
        }
#endif
    }

    // A server that takes the connection and then says nothing: Play gives
    // up after its wait, says why, and leaves nothing behind that a late
    // answer could reach.
    void silentServer()
    {
#ifdef _WIN32
        QSKIP("the go-between stands before PulseAudio's socket: Linux only (Windows plays through WASAPI)");
#else
        const auto song = MakeClickTrack(240, 0.3).audio;
        const std::unique_ptr<SongOutput> output = MakeSongOutput();
        QSignalSpy failed(output.get(), &SongOutput::Failed);
        m_proxy.Hold(true);
        QString error;
        QVERIFY(!output->Play(song, 0, &error));
        QCOMPARE(error, QStringLiteral("The sound output does not answer."));
        QVERIFY(!output->IsPlaying());
        m_proxy.Hold(false);
        QTest::qWait(200);
        QCOMPARE(failed.count(), 0);
        // The server is still there for the next song.
        QSignalSpy ended(output.get(), &SongOutput::Ended);
        QVERIFY2(output->Play(song, 0, &error), qPrintable(error));
        QVERIFY(ended.wait(5000));
#endif
    }

    // The player alone, stopped at once at each end as a show does.
    void playerEnds()
    {
        const auto song = MakeClickTrack(240, 0.3).audio;
        const std::unique_ptr<SongOutput> output = MakeSongOutput();
        SongOutput &player = *output;
        QSignalSpy failed(&player, &SongOutput::Failed);
        int ended = 0;
        connect(&player, &SongOutput::Ended, this, [&] {
            ++ended;
            player.Stop();
        });
        for (int i = 0; i < rounds(); ++i) {
            QString error;
            QVERIFY2(player.Play(song, 0, &error), qPrintable(error));
            QTRY_COMPARE_WITH_TIMEOUT(ended, i + 1, 10000);
            QVERIFY(!player.IsPlaying());
        }
        QTest::qWait(100);
        QCOMPARE(ended, rounds());
        QCOMPARE(failed.count(), 0);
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
            QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 10000);
            QVERIFY(!clock.Player().IsPlaying());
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
