// A real-time check, run alone: a show to music through the real window and
// a real sound server, with the projector at the far end of a
// pseudo-terminal. The song is heard (the null sink's recording holds its
// clicks, none skipped), and the light is on the clicks: each row of a show
// by beat marks reaches the projector's end of the line when its click is
// heard.
#include "PtySupport.h"
#include "RealTime.h"
#include "SongSupport.h"
#include "SoundServer.h"
#include "WindowSupport.h"
#include "elements/ListSidecar.h"
#include "show/MusicSidecar.h"
#include "sound/AudioFile.h"
#include "sound/MusicWaveView.h"

#include <QComboBox>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <algorithm>

using namespace lumiplex_test;

namespace {

// How far from its click a frame typically comes (the median), either way.
// On Linux the sound server and the line take a few milliseconds each, and
// the show's timer meets the audio clock within a tick. Under Wine the
// device position is Wine's PulseAudio driver's: a device it emulates, a
// period (10 ms) at a time on a timer of its own, which starts a period
// after PulseAudio does and falls behind it when the machine is busy. So
// there the clock lags the sound by some 30 ms, more under load. (Either
// way the Offset field moves the light as a whole.)
#ifdef _WIN32
constexpr std::int64_t kTypicalUs = 100'000;
#else
constexpr std::int64_t kTypicalUs = 35'000;
#endif
// Any one frame: a stall of a busy machine, not a clock that runs away.
constexpr std::int64_t kAnyUs = 150'000;

QString caption(QWidget &window, const char *button)
{
    return widget<QAbstractButton>(window, button)->text();
}

QString millis(const std::vector<std::int64_t> &us)
{
    QStringList out;
    for (std::int64_t u : us)
        out << QString::number(u / 1000.0, 'f', 1);
    return out.join(u' ');
}

} // namespace

class TestMusicLight : public QObject
{
    Q_OBJECT

    SoundServer m_server;

private slots:
    void initTestCase()
    {
        if (!RealTimeRun())
            return;
        QString error;
        QVERIFY2(m_server.Start(&error), qPrintable(error));
    }

    void lightOnTheClicks()
    {
        REAL_TIME_CHECK();
        // Six clicks at 120 BPM, each the beat mark of one row, kept beside the list.
        const ClickTrack track = MakeClickTrack(120, 3);
        QTemporaryDir dir;
        const QString song = dir.filePath("click.wav");
        QString error;
        QVERIFY2(SaveAudioFile(song, *track.audio, &error), qPrintable(error));
        const QString list = dir.filePath("clicks.ll");
        QByteArray rows;
        for (std::size_t i = 0; i < track.beatsUs.size(); ++i) {
            rows += "Beat" + QByteArray::number(qulonglong(i));
            for (int cell = 0; cell < 100; ++cell)
                rows += cell == int(i) ? ";1" : ";0";
            rows += "\r\n";
        }
        QFile file(list);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(rows);
        file.close();
        MusicSettings music;
        music.songPath = song;
        music.step = StepMode::Beats;
        music.beatsUs = track.beatsUs;
        QFile part(ListSidecar::PartPath(list, QStringLiteral("music")));
        QVERIFY(part.open(QIODevice::WriteOnly));
        part.write(QJsonDocument(MusicSettingsJson(music, dir.path())).toJson());
        part.close();

        auto window = openWindow();
        QVERIFY(window);
        auto answer = answerFileDialog(list);
        click(*window, "ButtonLoadList");
        QVERIFY(answer->answered());
        QCOMPARE(window->findChild<MusicWaveView *>("MusicView")->Beats(), track.beatsUs);
        Pty pty;
        widget<QComboBox>(*window, "ComboPort")->setItemText(7, pty.path());
        click(*window, "ButtonConnect");
        QCOMPARE(caption(*window, "ButtonConnect"), QStringLiteral("Disconnect"));
        pty.watch(true);
        pty.drain();

        QVERIFY2(m_server.StartRecording(&error), qPrintable(error));
        click(*window, "ButtonShowList");
        QList<TimedBytes> wire;
        QVERIFY(QTest::qWaitFor([&] {
            wire += pty.drainTimed();
            return caption(*window, "ButtonShowList") == QStringLiteral("Show List");
        }, 10000));
        QTest::qWait(100);
        wire += pty.drainTimed();
        Recording heard;
        QVERIFY2(m_server.StopRecording(&heard, &error), qPrintable(error));

        // When each frame was complete at the far end, and which row it was.
        std::vector<std::int64_t> frames;
        std::vector<int> lit;
        StreamDecoder decoder;
        for (const TimedBytes &piece : wire)
            decoder.Feed(reinterpret_cast<const std::uint8_t *>(piece.bytes.constData()),
                         std::size_t(piece.bytes.size()), [&](StreamDecoder::Event event, const std::uint8_t *data) {
                             if (event != StreamDecoder::Event::Frame)
                                 return;
                             frames.push_back(piece.atUs);
                             int cell = 0;
                             while (cell < 100 && !(data[cell / 8] & (1u << (cell % 8))))
                                 ++cell;
                             lit.push_back(cell);
                         });

        // The song as it was written, click for click: none skipped. (A busy
        // machine may let the sound server run dry for a moment, which
        // stretches the song; the show's clock, the audio's, stretches with it.)
        const std::vector<std::int64_t> clicks = heard.Onsets();
        std::vector<std::int64_t> apart;
        for (std::size_t i = 1; i < clicks.size(); ++i)
            apart.push_back(clicks[i] - clicks[i - 1]);
        qInfo("clicks heard apart, ms: %s", qPrintable(millis(apart)));
        QCOMPARE(clicks.size(), track.beatsUs.size());
        for (std::size_t i = 0; i < apart.size(); ++i)
            QVERIFY2(apart[i] >= track.beatsUs[i + 1] - track.beatsUs[i] - 3000, qPrintable(millis(apart)));

        // One frame a click, the rows in order, each when its click is heard.
        QCOMPARE(frames.size(), clicks.size());
        for (std::size_t i = 0; i < lit.size(); ++i)
            QCOMPARE(lit[i], int(i));
        std::vector<std::int64_t> late;
        for (std::size_t i = 0; i < clicks.size(); ++i)
            late.push_back(frames[i] - clicks[i]);
        qInfo("frame after its click, ms: %s", qPrintable(millis(late)));
        std::vector<std::int64_t> sorted = late;
        std::sort(sorted.begin(), sorted.end());
        const std::int64_t median = sorted[sorted.size() / 2];
        QVERIFY2(std::abs(median) <= kTypicalUs, qPrintable(millis(late)));
        QVERIFY2(std::abs(sorted.front()) <= kAnyUs && std::abs(sorted.back()) <= kAnyUs, qPrintable(millis(late)));
    }
};

QTEST_MAIN(TestMusicLight)
#include "tst_musiclight.moc"
