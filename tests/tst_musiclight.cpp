// A real-time check, run alone: a show to music through the real window and
// a real sound server, with the projector at the far end of a
// pseudo-terminal (read as bytes come, each frame timed to the
// microsecond). The song is heard (the null sink's recording holds its
// clicks, none skipped), and the light is on the clicks: each row of a show
// by beat marks reaches the projector's end of the line when its click is
// heard; and a show at the FPS sends its first frame with the song's first
// sound, not before, through a sink far away too (one that starts a song
// some 100 ms late).
#include "PtySupport.h"
#include "RealTime.h"
#include "SongSupport.h"
#include "SoundServer.h"
#include "TimedFarEnd.h"
#include "WindowSupport.h"
#include "elements/ListSidecar.h"
#include "show/MusicSidecar.h"
#include "sound/AudioFile.h"
#include "sound/MusicWaveView.h"

#include <QComboBox>
#include <QFile>
#include <QJsonDocument>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

using namespace lumiplex_test;

namespace {

// How far from its click a frame typically comes (the median), either way.
// On Linux the clock is the sound server's own report of what is heard, and
// the show wakes to the tenth of a millisecond. Under Wine the device
// position is Wine's PulseAudio driver's: a device it emulates, a period
// (10 ms) at a time on a timer of its own, which falls behind PulseAudio
// when the machine is busy; and the show wakes on a Windows timer, to the
// millisecond. Seen there: frames 3 to 4 ms after their clicks on a quiet
// machine; more under load. (Either way the Offset field moves the light
// as a whole.)
#ifdef _WIN32
constexpr std::int64_t kTypicalUs = 40'000;
constexpr std::int64_t kFirstUs = 40'000;
#else
constexpr std::int64_t kTypicalUs = 3'000;
constexpr std::int64_t kFirstUs = 5'000;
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

// A list of one row per click, row i with cell i lit, and its music kept
// beside it: the song of `track`, stepping as `step` says.
QString writeShow(const QTemporaryDir &dir, const ClickTrack &track, StepMode step)
{
    const QString song = dir.filePath("click.wav");
    QString error;
    if (!SaveAudioFile(song, *track.audio, &error))
        qFatal("%s", qPrintable(error));
    const QString list = dir.filePath("clicks.ll");
    QByteArray rows;
    for (std::size_t i = 0; i < track.beatsUs.size(); ++i) {
        rows += "Beat" + QByteArray::number(qulonglong(i));
        for (int cell = 0; cell < 100; ++cell)
            rows += cell == int(i) ? ";1" : ";0";
        rows += "\r\n";
    }
    QFile file(list);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(list));
    file.write(rows);
    file.close();
    MusicSettings music;
    music.songPath = song;
    music.step = step;
    music.beatsUs = track.beatsUs;
    QFile part(ListSidecar::PartPath(list, QStringLiteral("music")));
    if (!part.open(QIODevice::WriteOnly))
        qFatal("cannot write beside %s", qPrintable(list));
    part.write(QJsonDocument(MusicSettingsJson(music, dir.path())).toJson());
    return list;
}

// What reached the far end during one show: each frame's arrival and the
// row it lit.
struct Shown
{
    std::vector<std::int64_t> atUs;
    std::vector<int> lit;
};

} // namespace

class TestMusicLight : public QObject
{
    Q_OBJECT

    SoundServer m_server;
    QString m_farSink;

    // Loads `list` (at `fps`, once, when given), connects to a pty, records
    // the null sink while Show List plays to its end; the frames as they
    // arrived and what was heard.
    bool playShow(const QString &list, const ClickTrack &track, int fps, Shown *shown, Recording *heard)
    {
        auto window = openWindow();
        if (!window)
            return false;
        auto answer = answerFileDialog(list);
        click(*window, "ButtonLoadList");
        if (!answer->answered()
            || window->findChild<MusicWaveView *>("MusicView")->Beats() != track.beatsUs)
            return false;
        if (fps > 0) {
            typeInto(*window, "EditFPS", QString::number(fps));
            click(*window, "RadioSingle");
        }
        Pty pty;
        widget<QComboBox>(*window, "ComboPort")->setItemText(7, pty.path());
        click(*window, "ButtonConnect");
        if (caption(*window, "ButtonConnect") != QStringLiteral("Disconnect"))
            return false;
        QTest::qWait(50);
        TimedFarEnd farEnd(pty);
        QString error;
        if (!m_server.StartRecording(&error)) {
            qWarning("%s", qPrintable(error));
            return false;
        }
        click(*window, "ButtonShowList");
        // The event loop runs as the program's does, waiting for what comes
        // next (QTest::qWaitFor would look only every 10 ms, and the show
        // would wake that late).
        QEventLoop loop;
        QTimer look;
        look.setInterval(20);
        connect(&look, &QTimer::timeout, &loop, [&] {
            if (caption(*window, "ButtonShowList") == QStringLiteral("Show List"))
                loop.quit();
        });
        look.start();
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        const bool ended = caption(*window, "ButtonShowList") == QStringLiteral("Show List");
        QTest::qWait(100);
        if (!m_server.StopRecording(heard, &error) || !ended)
            return false;
        for (const TimedFrame &frame : FramesOf(farEnd.Take())) {
            int cell = 0;
            while (cell < 100 && !frame.cells[std::size_t(cell)])
                ++cell;
            if (cell == 100)
                continue;   // a dark frame: the show's end, not a row
            // When the projector would have it whole: a pty takes none of
            // the line's time that the frame leaves early by.
            shown->atUs.push_back(frame.atUs + LineTimeUs());
            shown->lit.push_back(cell);
        }
        return true;
    }

private slots:
    void initTestCase()
    {
        if (!RealTimeRun())
            return;
        QString error;
        QVERIFY2(m_server.Start(&error), qPrintable(error));
#ifndef _WIN32
        m_farSink = m_server.AddFarSink(&error);
        QVERIFY2(!m_farSink.isEmpty(), qPrintable(error));
#endif
    }

    void cleanup() { qunsetenv("PULSE_SINK"); }

    void lightOnTheClicks()
    {
        REAL_TIME_CHECK();
        // Six clicks at 120 BPM, each the beat mark of one row, kept beside the list.
        const ClickTrack track = MakeClickTrack(120, 3);
        QTemporaryDir dir;
        const QString list = writeShow(dir, track, StepMode::Beats);
        Shown shown;
        Recording heard;
        QVERIFY(playShow(list, track, 0, &shown, &heard));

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
        QCOMPARE(shown.atUs.size(), clicks.size());
        for (std::size_t i = 0; i < shown.lit.size(); ++i)
            QCOMPARE(shown.lit[i], int(i));
        std::vector<std::int64_t> late;
        for (std::size_t i = 0; i < clicks.size(); ++i)
            late.push_back(shown.atUs[i] - clicks[i]);
        qInfo("frame after its click, ms: %s", qPrintable(millis(late)));
        std::vector<std::int64_t> sorted = late;
        std::sort(sorted.begin(), sorted.end());
        const std::int64_t median = sorted[sorted.size() / 2];
        QVERIFY2(std::abs(median) <= kTypicalUs, qPrintable(millis(late)));
        QVERIFY2(std::abs(sorted.front()) <= kAnyUs && std::abs(sorted.back()) <= kAnyUs, qPrintable(millis(late)));
    }

    void firstFrameWithTheFirstSound_data()
    {
        QTest::addColumn<bool>("far");
        QTest::addRow("null sink") << false;
        QTest::addRow("far sink") << true;
    }

    // A show at 4 FPS to a song whose first sound is a click on the first
    // step (250 ms in), and a click on each step after: the first frame
    // reaches the projector with the first click heard, not before it (the
    // song still on its way to the speaker), and the next follow a step
    // apart, with no gap at the start.
    void firstFrameWithTheFirstSound()
    {
        REAL_TIME_CHECK();
        QFETCH(bool, far);
#ifdef _WIN32
        if (far)
            QSKIP("the far sink is a PulseAudio tunnel: Linux only");
#endif
        if (far)
            qputenv("PULSE_SINK", m_farSink.toLocal8Bit());
        // Silence but for the clicks: the first click is the first sound.
        const ClickTrack track = MakeClickTrack(240, 2.5, 44100, 2, 0.0f, 250'000);
        QTemporaryDir dir;
        const QString list = writeShow(dir, track, StepMode::Fps);
        Shown shown;
        Recording heard;
        QVERIFY(playShow(list, track, 4, &shown, &heard));
        const std::vector<std::int64_t> clicks = heard.Onsets();
        QCOMPARE(clicks.size(), track.beatsUs.size());
        QVERIFY(!shown.atUs.empty());
        std::vector<std::int64_t> late;
        for (std::size_t i = 0; i < std::min(clicks.size(), shown.atUs.size()); ++i)
            late.push_back(shown.atUs[i] - clicks[i]);
        qInfo("frame after its click, ms: %s", qPrintable(millis(late)));
        QCOMPARE(shown.lit.front(), 0);
        QVERIFY2(std::abs(late.front()) <= kFirstUs, qPrintable(millis(late)));
        QCOMPARE(shown.atUs.size(), clicks.size());
        for (std::size_t i = 1; i < shown.atUs.size(); ++i)
            QVERIFY2(std::abs(shown.atUs[i] - shown.atUs[i - 1] - 250'000) <= kAnyUs, qPrintable(millis(late)));
    }
};

QTEST_MAIN(TestMusicLight)
#include "tst_musiclight.moc"
