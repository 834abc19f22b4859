// Songs decode as written: samples, rate, channels and length; the waveform
// shows their peaks; files that are no sound say so.
#include "SongSupport.h"
#include "sound/SongCache.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace lumiplex_test;

class TestAudioFile : public QObject
{
    Q_OBJECT

private slots:
    void decode_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::addRow("WAV stereo 44.1 kHz") << "song.wav" << 44100 << 2;
        QTest::addRow("WAV mono 22.05 kHz") << "song.wav" << 22050 << 1;
        QTest::addRow("FLAC stereo 48 kHz") << "song.flac" << 48000 << 2;
        QTest::addRow("FLAC mono 44.1 kHz") << "song.flac" << 44100 << 1;
    }

    void decode()
    {
        QFETCH(QString, name);
        QFETCH(int, rate);
        QFETCH(int, channels);
        QTemporaryDir dir;
        const ClickTrack track = MakeClickTrack(120, 2.5, rate, channels);
        QString error;
        QVERIFY2(SaveAudioFile(dir.filePath(name), *track.audio, &error), qPrintable(error));

        const auto read = LoadAudioFile(dir.filePath(name), &error);
        QVERIFY2(read, qPrintable(error));
        QCOMPARE(read->sampleRate, rate);
        QCOMPARE(read->channels, channels);
        QCOMPARE(read->Frames(), track.audio->Frames());
        QCOMPARE(read->DurationUs(), track.audio->Frames() * 1'000'000 / rate);
        // 16-bit in the file: each sample within one step of 1/32768.
        float worst = 0;
        for (std::size_t i = 0; i < read->samples.size(); ++i)
            worst = std::max(worst, std::fabs(read->samples[i] - track.audio->samples[i]));
        QVERIFY2(worst <= 1.5f / 32768, qPrintable(QString::number(worst)));
    }

    // More than two channels fold into two: even ones left, odd ones right.
    void foldsChannels()
    {
        AudioData four;
        four.sampleRate = 8000;
        four.channels = 4;
        for (int f = 0; f < 800; ++f)
            four.samples.insert(four.samples.end(), {0.5f, -0.25f, 0.25f, -0.75f});
        QTemporaryDir dir;
        QString error;
        QVERIFY2(SaveAudioFile(dir.filePath("four.wav"), four, &error), qPrintable(error));
        const auto read = LoadAudioFile(dir.filePath("four.wav"), &error);
        QVERIFY2(read, qPrintable(error));
        QCOMPARE(read->channels, 2);
        QCOMPARE(read->Frames(), 800);
        QVERIFY(std::fabs(read->samples[0] - 0.375f) < 1e-3f);
        QVERIFY(std::fabs(read->samples[1] + 0.5f) < 1e-3f);
    }

    void notSound_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("exists");
        QTest::addRow("missing") << QByteArray() << false;
        QTest::addRow("empty") << QByteArray() << true;
        QTest::addRow("text") << QByteArray("Element0;0;1;0\r\n") << true;
        QTest::addRow("cut WAV header") << QByteArray("RIFF\x24\x00\x00\x00WAVEfmt ", 16) << true;
    }

    void notSound()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, exists);
        QTemporaryDir dir;
        const QString path = dir.filePath("song.wav");
        if (exists) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        QString error;
        QVERIFY(!LoadAudioFile(path, &error));
        QVERIFY(!error.isEmpty());
    }

    // One column a slice: silence is flat, a click's slice reaches its peak.
    void waveform()
    {
        AudioData audio;
        audio.sampleRate = 1000;
        audio.channels = 1;
        audio.samples.assign(1000, 0.0f);
        audio.samples[250] = 0.8f;
        audio.samples[260] = -0.6f;
        const std::vector<WavePeak> peaks = WaveformPeaks(audio, 10);
        QCOMPARE(peaks.size(), std::size_t(10));
        QCOMPARE(peaks[2].high, 0.8f);
        QCOMPARE(peaks[2].low, -0.6f);
        QCOMPARE(peaks[0].high, 0.0f);
        QCOMPARE(peaks[9].low, 0.0f);
        // More columns than samples: every column still shows a sample.
        QCOMPARE(WaveformPeaks(audio, 4000).size(), std::size_t(4000));
    }

    void duration()
    {
        QCOMPARE(FormatDuration(0), QStringLiteral("0:00.000"));
        QCOMPARE(FormatDuration(187'250'400), QStringLiteral("3:07.250"));
    }

    // Undo and Redo of a song change find the last few songs decoded; an
    // older one, or a file that changed, is decoded again.
    void songCache()
    {
        QTemporaryDir dir;
        QStringList decoded;
        SongCache cache([&decoded](const QString &path, QString *error, const SongCache::Progress &progress) {
            decoded << QFileInfo(path).fileName();
            return LoadAudioFile(path, error, progress);
        });
        QStringList songs;
        for (int i = 0; i < 4; ++i) {
            songs << dir.filePath(QString("song%1.wav").arg(i));
            QString error;
            QVERIFY(SaveAudioFile(songs.last(), *MakeClickTrack(120, 0.5 + i * 0.1).audio, &error));
        }
        QString error;
        const auto first = cache.Get(songs[0], &error);
        QVERIFY(first);
        QCOMPARE(cache.Get(songs[0], &error), first);   // the same, not decoded again
        cache.Get(songs[1], &error);
        cache.Get(songs[2], &error);
        QCOMPARE(cache.Get(songs[0], &error), first);   // among the last three
        cache.Get(songs[3], &error);                      // song1 goes
        cache.Get(songs[1], &error);
        QCOMPARE(decoded, (QStringList{"song0.wav", "song1.wav", "song2.wav", "song3.wav", "song1.wav"}));

        // Written anew (another length): decoded again.
        QVERIFY(SaveAudioFile(songs[1], *MakeClickTrack(120, 2).audio, &error));
        const auto changed = cache.Get(songs[1], &error);
        QCOMPARE(decoded.size(), 6);
        QCOMPARE(changed->DurationUs(), std::int64_t(2'000'000));

        QVERIFY(!cache.Get(dir.filePath("none.wav"), &error));
        QVERIFY(!error.isEmpty());
    }
};


QTEST_MAIN(TestAudioFile)
#include "tst_audiofile.moc"
