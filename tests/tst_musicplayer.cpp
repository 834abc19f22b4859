// The song through a real sound server (a null sink the test starts, its
// monitor recorded): the clock is the sound as heard, from before the first
// sample to the end, through a sink of little latency and through one far
// away; the end is told, Stop stops; a show to music steps on that clock,
// never early, and ends with the song; a server that goes away is said once.
#include "SongSupport.h"
#include "SoundServer.h"
#include "show/ShowStepper.h"
#include "show/SongClock.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <algorithm>

using namespace lumiplex_test;

namespace {

// How far the clock may be from the recorded sound. Under Wine the clock is
// Wine's emulated device's, which falls behind PulseAudio when the machine
// is busy (seen on a quiet one: 1 to 2 ms; see tst_musiclight).
#ifdef _WIN32
constexpr std::int64_t kMedianUs = 30'000;
constexpr std::int64_t kAnyUs = 150'000;
#else
constexpr std::int64_t kMedianUs = 2'000;
constexpr std::int64_t kAnyUs = 10'000;
#endif

QString millis(const std::vector<std::int64_t> &us)
{
    QStringList out;
    for (std::int64_t u : us)
        out << QString::number(u / 1000.0, 'f', 2);
    return out.join(u' ');
}

} // namespace

class TestMusicPlayer : public QObject
{
    Q_OBJECT

    SoundServer m_server;
    QString m_farSink;

    // The default sink for what plays next: the null sink, or the far one.
    void playTo(bool far)
    {
        if (far)
            qputenv("PULSE_SINK", m_farSink.toLocal8Bit());
        else
            qunsetenv("PULSE_SINK");
    }

    // Plays `track` from `startUs` through a fresh output while the null
    // sink is recorded; `clocked` gets, for each click at or after the start,
    // when the clock read it, on the host clock. Each reading is placed
    // where the clock passed the click (the reading less how far past it
    // was), so a poll the machine held up still places it exactly.
    bool playRecorded(const ClickTrack &track, std::int64_t startUs, std::vector<std::int64_t> *clocked,
                      Recording *recording)
    {
        QString error;
        if (!m_server.StartRecording(&error)) {
            qWarning("%s", qPrintable(error));
            return false;
        }
        const auto output = MakeSongOutput();
        QSignalSpy ended(output.get(), &SongOutput::Ended);
        if (!output->Play(track.audio, startUs, &error)) {
            qWarning("%s", qPrintable(error));
            return false;
        }
        std::vector<std::int64_t> clicks;
        for (std::int64_t beat : track.beatsUs)
            if (beat >= startUs)
                clicks.push_back(beat);
        clocked->assign(clicks.size(), -1);
        std::size_t next = 0;
        QElapsedTimer waited;
        waited.start();
        while (ended.isEmpty() && waited.elapsed() < 20000) {
            QCoreApplication::processEvents();
            const std::int64_t clock = output->ClockUs();
            const std::int64_t at = HostClockUs();
            for (; next < clicks.size() && clock >= clicks[next]; ++next)
                (*clocked)[next] = at - (clock - clicks[next]);
            QThread::usleep(300);
        }
        QTest::qWait(200);   // the last of the sound reaches the recording
        return ended.count() == 1 && m_server.StopRecording(recording, &error);
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_server.Start(&error), qPrintable(error));
#ifndef _WIN32
        m_farSink = m_server.AddFarSink(&error);
        QVERIFY2(!m_farSink.isEmpty(), qPrintable(error));
#endif
    }

    void cleanup() { playTo(false); }

    void playsToTheEnd()
    {
        const auto song = MakeClickTrack(120, 1.5).audio;
        const auto output = MakeSongOutput();
        SongOutput &player = *output;
        QSignalSpy ended(&player, &SongOutput::Ended);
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

    // The clock is what has been heard, not what was handed over: it never
    // gets ahead of the time since Play, though the output's buffer was
    // filled at once.
    void clockNeverAhead()
    {
        const auto song = MakeClickTrack(120, 2).audio;
        const auto output = MakeSongOutput();
        SongOutput &player = *output;
        QSignalSpy ended(&player, &SongOutput::Ended);
        QElapsedTimer since;
        since.start();
        QString error;
        QVERIFY2(player.Play(song, 500'000, &error), qPrintable(error));
        std::int64_t worst = -1'000'000;
        while (ended.isEmpty() && since.elapsed() < 10000) {
            const std::int64_t played = player.ClockUs() - 500'000;
            worst = std::max<std::int64_t>(worst, played - since.nsecsElapsed() / 1000);
            QTest::qWait(3);
        }
        QCOMPARE(ended.count(), 1);
        QVERIFY2(worst <= 2000, qPrintable(QStringLiteral("%1 us ahead").arg(worst)));
    }

    void clockFollowsTheSound_data()
    {
        QTest::addColumn<bool>("far");
        QTest::addColumn<qint64>("startUs");
        QTest::addRow("null sink, from the start") << false << qint64(0);
        QTest::addRow("null sink, from 1.3 s") << false << qint64(1'300'000);
        QTest::addRow("far sink, from the start") << true << qint64(0);
    }

    // The clock against the sound recorded at the sink: each click is read
    // on the clock when it is heard, the first one too (20 ms after the
    // start: the clock must have waited for the sound), through a sink
    // whose own latency is some 100 ms as well.
    void clockFollowsTheSound()
    {
        QFETCH(bool, far);
        QFETCH(qint64, startUs);
#ifdef _WIN32
        if (far)
            QSKIP("the far sink is a PulseAudio tunnel: Linux only");
#endif
        playTo(far);
        std::vector<std::int64_t> beats;
        for (std::int64_t us = 20'000; us < 2'900'000; us += 250'000)
            beats.push_back(startUs + us);
        const ClickTrack track = MakeClicksAt(beats, startUs / 1e6 + 3.2);
        std::vector<std::int64_t> clocked;
        Recording recording;
        QVERIFY(playRecorded(track, startUs, &clocked, &recording));
        const std::vector<std::int64_t> heard = recording.Onsets(0.4f, 150'000);
        QCOMPARE(heard.size(), clocked.size());
        std::vector<std::int64_t> error;
        for (std::size_t i = 0; i < heard.size(); ++i)
            error.push_back(clocked[i] - heard[i]);
        qInfo("clock less sound, ms: %s", qPrintable(millis(error)));
        std::vector<std::int64_t> sorted = error;
        std::sort(sorted.begin(), sorted.end());
        QVERIFY2(std::llabs(sorted[sorted.size() / 2]) <= kMedianUs, qPrintable(millis(error)));
        QVERIFY2(std::llabs(sorted.front()) <= kAnyUs && std::llabs(sorted.back()) <= kAnyUs, qPrintable(millis(error)));
    }

    // Until the first sample is heard the clock reads less than the start
    // (by the time still to go, some 100 ms through the far sink), and the
    // show's song position the start itself.
    void readsLessThanTheStartUntilHeard()
    {
#ifdef _WIN32
        QSKIP("the far sink is a PulseAudio tunnel: Linux only");
#endif
        playTo(true);
        const auto song = MakeClickTrack(120, 3).audio;
        SongClock clock;
        QString error;
        QVERIFY2(clock.Play(song, 1'000'000, 0, &error), qPrintable(error));
        const std::int64_t first = clock.NowUs();
        QVERIFY2(first <= 1'000'000 - 30'000 && first > 1'000'000 - 1'000'000, qPrintable(QString::number(first)));
        QCOMPARE(clock.SongUs(), 1'000'000);
        QTRY_VERIFY_WITH_TIMEOUT(clock.NowUs() > 1'000'000, 3000);
        QVERIFY(clock.SongUs() > 1'000'000);
        clock.Stop();
    }

    void startsWhereTold()
    {
        const auto song = MakeClickTrack(120, 3).audio;
        const auto output = MakeSongOutput();
        SongOutput &player = *output;
        QSignalSpy ended(&player, &SongOutput::Ended);
        QString error;
        QVERIFY(player.Play(song, 2'500'000, &error));
        // About the start: at most the time to the first sample before it.
        QVERIFY2(std::llabs(player.ClockUs() - 2'500'000) < 200'000, qPrintable(QString::number(player.ClockUs())));
        QTRY_VERIFY_WITH_TIMEOUT(player.ClockUs() >= 2'500'000, 3000);
        QVERIFY(ended.wait(5000));
        QCOMPARE(player.ClockUs(), song->DurationUs());
    }

    void stopStops()
    {
        const auto song = MakeClickTrack(120, 5).audio;
        const auto output = MakeSongOutput();
        SongOutput &player = *output;
        QSignalSpy ended(&player, &SongOutput::Ended);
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

    // The output goes away in the middle of a song (on Windows the device
    // is invalidated, here the sound server ends): the player says so once,
    // with a reason, stops, and its clock stays where the song was.
    void outputGoneMidSong()
    {
        const auto song = MakeClickTrack(120, 6).audio;
        const auto output = MakeSongOutput();
        SongOutput &player = *output;
        QSignalSpy failed(&player, &SongOutput::Failed);
        QSignalSpy ended(&player, &SongOutput::Ended);
        QString error;
        QVERIFY2(player.Play(song, 0, &error), qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(player.ClockUs() > 300'000, 5000);
        m_server.Stop();
        QVERIFY(failed.wait(5000));
        QCOMPARE(failed.count(), 1);
        const QString reason = failed.first().first().toString();
        qInfo("the player said: %s", qPrintable(reason));
        QVERIFY2(reason.startsWith(QStringLiteral("The sound output")), qPrintable(reason));
        QVERIFY(!player.IsPlaying());
        const std::int64_t stoppedAt = player.ClockUs();
        QVERIFY(stoppedAt > 300'000 && stoppedAt < song->DurationUs());
        QTest::qWait(200);
        QCOMPARE(player.ClockUs(), stoppedAt);
        QCOMPARE(ended.count(), 0);
        QCOMPARE(failed.count(), 1);
    }

    // The sound server went away (it was restarted, say) while the program
    // stayed open: Play says the sound output is not there, once, and
    // nothing more. Last, as the server stays away.
    void serverGone()
    {
        const auto song = MakeClickTrack(120, 2).audio;
        m_server.Stop();
        const auto output = MakeSongOutput();
        SongOutput &player = *output;
        QSignalSpy failed(&player, &SongOutput::Failed);
        QString error;
        QVERIFY(!player.Play(song, 0, &error));
        qInfo("Play said: %s", qPrintable(error));
        QVERIFY2(error.startsWith(QStringLiteral("The sound output")), qPrintable(error));
        QVERIFY(!player.IsPlaying());
        QTest::qWait(100);
        QCOMPARE(failed.count(), 0);   // said by Play, not a second time
    }
};

QTEST_MAIN(TestMusicPlayer)
#include "tst_musicplayer.moc"
