// The song through a real sound server (a null sink the test starts): the
// clock follows the sound, the end is told, Stop stops; a show to music
// steps on that clock, never early, and ends with the song.
#include "SongSupport.h"
#include "SoundServer.h"
#include "show/ShowStepper.h"
#include "show/SongClock.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <atomic>

using namespace lumiplex_test;

class TestMusicPlayer : public QObject
{
    Q_OBJECT

    SoundServer m_server;

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_server.Start(&error), qPrintable(error));
    }

    void playsToTheEnd()
    {
        const auto song = MakeClickTrack(120, 1.5).audio;
        MusicPlayer player;
        QSignalSpy ended(&player, &MusicPlayer::Ended);
        QString error;
        QVERIFY2(player.Play(song, 0, &error), qPrintable(error));
        QVERIFY(player.IsPlaying());
        // The clock moves on and never back.
        std::int64_t last = player.ClockUs();
        bool monotonic = true;
        QElapsedTimer waited;
        waited.start();
        while (ended.isEmpty() && waited.elapsed() < 10000) {
            QTest::qWait(5);
            const std::int64_t now = player.ClockUs();
            monotonic = monotonic && now >= last;
            last = now;
        }
        QCOMPARE(ended.count(), 1);
        QVERIFY(monotonic);
        QCOMPARE(player.ClockUs(), song->DurationUs());
        // All of it was heard: not ended before the sound could have played.
        QVERIFY2(waited.elapsed() >= 1400, qPrintable(QString::number(waited.elapsed())));
        QVERIFY(!player.IsPlaying());
    }

    void startsWhereTold()
    {
        const auto song = MakeClickTrack(120, 3).audio;
        MusicPlayer player;
        QSignalSpy ended(&player, &MusicPlayer::Ended);
        QString error;
        QVERIFY(player.Play(song, 2'500'000, &error));
        QVERIFY(player.ClockUs() >= 2'500'000);
        QVERIFY(ended.wait(5000));
        QCOMPARE(player.ClockUs(), song->DurationUs());
    }

    void stopStops()
    {
        const auto song = MakeClickTrack(120, 5).audio;
        MusicPlayer player;
        QSignalSpy ended(&player, &MusicPlayer::Ended);
        QString error;
        QVERIFY(player.Play(song, 0, &error));
        QTRY_VERIFY_WITH_TIMEOUT(player.ClockUs() > 300'000, 5000);
        player.Stop();
        QVERIFY(!player.IsPlaying());
        const std::int64_t stoppedAt = player.ClockUs();
        QTest::qWait(200);
        QCOMPARE(player.ClockUs(), stoppedAt);
        QCOMPARE(ended.count(), 0);
    }

    void showSteps_data()
    {
        QTest::addColumn<bool>("beats");
        QTest::addColumn<qint64>("offsetUs");
        QTest::addRow("30 FPS") << false << qint64(0);
        QTest::addRow("30 FPS, frames 80 ms early") << false << qint64(80'000);
        QTest::addRow("beats") << true << qint64(0);
    }

    // Each step on the show clock at or after its due time, in order; the
    // show ends with the song and says so.
    void showSteps()
    {
        QFETCH(bool, beats);
        QFETCH(qint64, offsetUs);
        const ClickTrack track = MakeClickTrack(150, 2);
        const StepSchedule schedule =
            beats ? StepSchedule::Beats(500'000, track.beatsUs) : StepSchedule::Fps(500'000, 30);
        SongClock clock;
        ShowStepper stepper;
        connect(&clock, &ShowClock::Woken, &stepper, &ShowStepper::Poll);
        QSignalSpy ended(&clock, &ShowClock::Ended);
        std::vector<std::pair<qint64, std::int64_t>> steps;   // step, show clock when it came
        connect(&stepper, &ShowStepper::Step, this,
                [&](qint64 n, qint64) { steps.emplace_back(n, clock.NowUs()); });
        // The steps due by the song's last moment still go out.
        connect(&clock, &ShowClock::Ended, &stepper, [&] {
            stepper.Poll();
            stepper.Stop();
        });
        QString error;
        QVERIFY2(clock.Play(track.audio, 500'000, offsetUs, &error), qPrintable(error));
        stepper.Start(clock, schedule);
        QVERIFY(ended.wait(10000));
        QVERIFY(!stepper.IsRunning());
        QVERIFY(!steps.empty());
        qint64 previous = 0;
        for (const auto &[n, at] : steps) {
            QVERIFY(n > previous);
            QVERIFY2(at >= schedule.DueUs(n), qPrintable(QStringLiteral("step %1 at %2, due %3")
                                                             .arg(n)
                                                             .arg(at)
                                                             .arg(schedule.DueUs(n))));
            previous = n;
        }
        // The last step is the last one due before the song ended.
        QCOMPARE(steps.back().first, schedule.StepsDueBy(track.audio->DurationUs() + offsetUs));
    }

    void showStop()
    {
        const auto song = MakeClickTrack(120, 5).audio;
        SongClock clock;
        ShowStepper stepper;
        connect(&clock, &ShowClock::Woken, &stepper, &ShowStepper::Poll);
        QSignalSpy stepped(&stepper, &ShowStepper::Step);
        QSignalSpy ended(&clock, &ShowClock::Ended);
        QString error;
        QVERIFY(clock.Play(song, 0, 0, &error));
        stepper.Start(clock, StepSchedule::Fps(0, 60));
        QVERIFY(stepped.wait(3000));
        stepper.Stop();
        clock.Stop();
        const int count = stepped.count();
        QTest::qWait(200);
        QCOMPARE(stepped.count(), count);
        QCOMPARE(ended.count(), 0);
        QVERIFY(!clock.Player().IsPlaying());
    }

    // The sound server went away (it was restarted, say) while the program
    // stayed open: Play says the sound output failed, once, and nothing more.
    // Last, as the server stays away.
    void serverGone()
    {
        const auto song = MakeClickTrack(120, 2).audio;
        m_server.Stop();
        // Played once Qt has noticed, as a user does: until its sound thread
        // has seen the connection close, Qt (6.4) still opens a stream on it
        // and then waits for that stream forever. It has noticed when it
        // tries to connect anew, 3 s later, and says that failed.
        static std::atomic<bool> retried{false};
        static QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext &context, const QString &message) {
                if (message.startsWith(QLatin1String("PulseAudioService: "))
                    && message.contains(QLatin1String("fail")))
                    retried = true;
                if (previous)   // Qt Test's own, which prints the test's log
                    previous(type, context, message);
            });
        QTRY_VERIFY_WITH_TIMEOUT(retried, 15000);
        qInstallMessageHandler(previous);
        MusicPlayer player;
        QSignalSpy failed(&player, &MusicPlayer::Failed);
        QString error;
        QVERIFY(!player.Play(song, 0, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!player.IsPlaying());
        QTest::qWait(100);
        QCOMPARE(failed.count(), 0);   // said by Play, not a second time
    }
};

QTEST_MAIN(TestMusicPlayer)
#include "tst_musicplayer.moc"
