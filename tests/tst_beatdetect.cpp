// Beats found on generated click tracks, from the file as the user loads it;
// the worker thread reports progress and the beats, and can be dropped.
#include "SongSupport.h"
#include "sound/BeatDetect.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace lumiplex_test;

// Builds click tracks whose beat times are known, has the beats found again, and scores the result
// against the known times. DetectBeats is called directly in some tests and through BeatDetectJob
// in the others; BeatFMeasure does the scoring with a tolerance of 50'000 µs, and has its own test
// on lists small enough to work out by hand. The job tests need a running event loop, which the
// spies' wait and qWait provide, and their spies count over the whole test.
class TestBeatDetect : public QObject
{
    Q_OBJECT

private slots:
    void clickTracks_data()
    {
        QTest::addColumn<double>("bpm");
        QTest::addColumn<double>("bpmAfter");   // from half-way; 0: steady
        QTest::addColumn<int>("accentEvery");   // 3: a waltz, each bar's first click accented
        QTest::addColumn<QString>("name");
        QTest::addColumn<float>("noise");
        QTest::addColumn<double>("seconds");
        QTest::addRow("90 BPM WAV") << 90.0 << 0.0 << 0 << "click.wav" << 0.05f << 30.0;
        QTest::addRow("120 BPM FLAC") << 120.0 << 0.0 << 0 << "click.flac" << 0.05f << 30.0;
        QTest::addRow("128 BPM WAV, loud noise") << 128.0 << 0.0 << 0 << "click.wav" << 0.2f << 30.0;
        QTest::addRow("160 BPM FLAC") << 160.0 << 0.0 << 0 << "click.flac" << 0.05f << 30.0;
        QTest::addRow("100 then 140 BPM WAV") << 100.0 << 140.0 << 0 << "click.wav" << 0.1f << 20.0;
        QTest::addRow("140 then 100 BPM FLAC") << 140.0 << 100.0 << 0 << "click.flac" << 0.1f << 20.0;
        QTest::addRow("3/4 at 90 BPM WAV") << 90.0 << 0.0 << 3 << "click.wav" << 0.1f << 20.0;
    }

    void clickTracks()
    {
        QFETCH(double, bpm);
        QFETCH(double, bpmAfter);
        QFETCH(int, accentEvery);
        QFETCH(QString, name);
        QFETCH(float, noise);
        QFETCH(double, seconds);
        // Half the length in microseconds: 20 s times 500'000 puts the change at 10'000'000. For a
        // steady track -1 is passed, as 0 would be a time within the track.
        const std::int64_t changeUs = bpmAfter > 0 ? static_cast<std::int64_t>(seconds * 500'000) : -1;
        const ClickTrack track = MakeClicksAt(BeatGrid(bpm, seconds, 250'000, changeUs, bpmAfter), seconds, 44100, 2,
                                              noise, accentEvery);
        QTemporaryDir dir;
        QString error;
        QVERIFY(SaveAudioFile(dir.filePath(name), *track.audio, &error));
        const auto audio = LoadAudioFile(dir.filePath(name), &error);
        QVERIFY2(audio, qPrintable(error));

        // Starts below 0 so that a first report of 0 percent counts as rising. Equal percentages
        // in a row are accepted, a step back is not. The callback has to return true, since false
        // cancels the search.
        int lastProgress = -1;
        bool steady = true;
        const std::vector<std::int64_t> found = DetectBeats(*audio, [&](int percent) {
            steady = steady && percent >= lastProgress;
            lastProgress = percent;
            return true;
        });
        QVERIFY(steady);
        QCOMPARE(lastProgress, 100);
        // Missed and surplus beats both lower F. With 60 true beats all found, 6 surplus ones
        // still pass (120 / 126 = 0.952), 7 do not (120 / 127 = 0.945).
        const double f = BeatFMeasure(found, track.beatsUs, 50'000);
        QVERIFY2(f >= 0.95, qPrintable(QStringLiteral("F = %1, %2 found for %3 beats")
                                           .arg(f)
                                           .arg(found.size())
                                           .arg(track.beatsUs.size())));
    }

    // F equals twice the matches over found plus true beats: 2 * 2 / (3 + 4) = 4/7 and 2 * 1 / (1
    // + 2) = 2/3 below. With nothing found it has to come out as 0.
    void fMeasure()
    {
        const std::vector<std::int64_t> truth{1'000'000, 2'000'000, 3'000'000, 4'000'000};
        QCOMPARE(BeatFMeasure(truth, truth, 50'000), 1.0);
        // Two right, one off by more than the tolerance, one missing: P = 2/3, R = 1/2.
        QCOMPARE(BeatFMeasure({1'040'000, 2'000'000, 3'060'000}, truth, 50'000), 4.0 / 7.0);
        // One found beat cannot count for two true ones.
        QCOMPARE(BeatFMeasure({1'000'000}, {990'000, 1'010'000}, 50'000), 2.0 / 3.0);
        QCOMPARE(BeatFMeasure({}, truth, 50'000), 0.0);
    }

    void silence()
    {
        AudioData quiet;
        quiet.sampleRate = 44100;
        quiet.channels = 1;
        quiet.samples.assign(44100 * 5, 0.0f);
        QVERIFY(DetectBeats(quiet, {}).empty());
    }

    void cancel()
    {
        const ClickTrack track = MakeClickTrack(120, 10);
        bool canceled = false;
        int calls = 0;
        // Calls one to four return true, the fifth false. That the count stays at 5 shows the
        // callback is not asked again after refusing, and the beats found until then are not
        // handed out.
        const auto found = DetectBeats(*track.audio, [&](int) { return ++calls < 5; }, &canceled);
        QVERIFY(canceled);
        QVERIFY(found.empty());
        QCOMPARE(calls, 5);
    }

    void job()
    {
        const ClickTrack track = MakeClickTrack(100, 20);
        BeatDetectJob job;
        QSignalSpy progress(&job, &BeatDetectJob::Progress);
        QSignalSpy finished(&job, &BeatDetectJob::Finished);
        job.Start(track.audio);
        // Start returns before the beats are there; the wait below runs the event loop until they
        // arrive.
        QVERIFY(job.IsRunning());
        QVERIFY(finished.wait(60000));
        QVERIFY(!job.IsRunning());
        QVERIFY(progress.count() > 10);
        QCOMPARE(progress.last().at(0).toInt(), 100);
        // The signal carries a QList, while the scorer takes a std::vector, hence the copy.
        const QList<qint64> beats = finished.at(0).at(0).value<QList<qint64>>();
        const std::vector<std::int64_t> found(beats.begin(), beats.end());
        QVERIFY(BeatFMeasure(found, track.beatsUs, 50'000) >= 0.95);
    }

    // A new song while the last is still worked on: only the new one's beats arrive.
    void restartDropsOld()
    {
        const ClickTrack slow = MakeClickTrack(90, 60);
        const ClickTrack fast = MakeClickTrack(150, 8);
        BeatDetectJob job;
        QSignalSpy finished(&job, &BeatDetectJob::Finished);
        job.Start(slow.audio);
        // No Cancel in between: Start itself has to drop the run before it. The tracks differ in
        // tempo and length, so the score below tells whose beats came.
        job.Start(fast.audio);
        QVERIFY(finished.wait(60000));
        // Gives a late result of the dropped run time to show up before the count is checked.
        QTest::qWait(100);
        QCOMPARE(finished.count(), 1);
        const QList<qint64> beats = finished.at(0).at(0).value<QList<qint64>>();
        QVERIFY(BeatFMeasure({beats.begin(), beats.end()}, fast.beatsUs, 50'000) >= 0.95);

        // Canceled: nothing arrives.
        job.Start(slow.audio);
        job.Cancel();
        QVERIFY(!job.IsRunning());
        QTest::qWait(100);
        // Still the one signal from the fast track, as the spy was not cleared.
        QCOMPARE(finished.count(), 1);
    }
};

QTEST_MAIN(TestBeatDetect)
#include "tst_beatdetect.moc"
