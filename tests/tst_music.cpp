// Shows to music through the real window, with a sound server of the test's
// own (PulseAudio, null sink): choosing a song, its beats, Show List on the
// audio clock with Single, Repeat and STOP!, and the music kept beside the
// list file.
#include "ListSupport.h"
#include "SongSupport.h"
#include "SoundServer.h"
#include "TestSupport.h"
#include "LongWork.h"
#include "sound/BeatDetect.h"
#include "sound/MusicWaveView.h"

#include <QFile>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

using namespace lumiplex_test;

namespace {

QString text(QWidget &window, const char *name)
{
    if (auto *label = window.findChild<QLabel *>(QString::fromLatin1(name)))
        return label->text();
    return widget<QAbstractButton>(window, name)->text();
}

MusicWaveView *musicView(QWidget &window)
{
    return widget<MusicWaveView>(window, "MusicView");
}

} // namespace

class TestMusic : public QObject
{
    Q_OBJECT

    SoundServer m_server;
    QTemporaryDir m_dir;
    ClickTrack m_track;
    QString m_song;

    // Chooses the song with "Music…" and waits for its beats.
    bool loadSong(MainApp &window, const QString &path)
    {
        auto answer = answerFileDialog(path);
        click(window, "ButtonMusic");
        if (!answer->answered())
            return false;
        return QTest::qWaitFor([&] { return !musicView(window)->Beats().empty(); }, 30000);
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_server.Start(&error), qPrintable(error));
        m_track = MakeClickTrack(120, 3);
        m_song = m_dir.filePath("click.wav");
        QVERIFY(SaveAudioFile(m_song, *m_track.audio, &error));
    }

    void chooseSong()
    {
        auto window = openWindow();
        QVERIFY(window);
        QCOMPARE(text(*window, "LabelMusic"), QStringLiteral("none"));
        QVERIFY(loadSong(*window, m_song));
        QCOMPARE(text(*window, "LabelMusic"), QStringLiteral("click.wav (0:03.000)"));
        QVERIFY(BeatFMeasure(musicView(*window)->Beats(), m_track.beatsUs, 50'000) >= 0.95);
        QVERIFY(window->statusBar()->currentMessage().startsWith(QStringLiteral("Found ")));
    }

    void notASong()
    {
        auto window = openWindow();
        QVERIFY(window);
        const QString path = m_dir.filePath("notes.wav");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a song");
        file.close();
        BoxRecorder boxes(window.get());
        auto answer = answerFileDialog(path);
        click(*window, "ButtonMusic");
        QTRY_COMPARE(boxes.boxes.size(), std::size_t(1));
        QCOMPARE(boxes.boxes[0].title, QStringLiteral("Music"));
        QVERIFY(boxes.boxes[0].text.startsWith(QStringLiteral("Could not read notes.wav")));
        QCOMPARE(text(*window, "LabelMusic"), QStringLiteral("none"));
    }

    // A long song is decoded while the window answers; Cancel keeps the
    // song there was, with its marks.
    void cancelDecodingKeepsTheSong()
    {
        auto window = openWindow();
        QVERIFY(window);
        QVERIFY(loadSong(*window, m_song));
        const std::vector<std::int64_t> beats = musicView(*window)->Beats();
        const QString longSong = m_dir.filePath("long.flac");   // FLAC: slower to decode than to click
        QString error;
        QVERIFY2(SaveAudioFile(longSong, *MakeClickTrack(120, 360, 44100, 1).audio, &error), qPrintable(error));
        LongWork::Of(window.get())->SetDialogDelay(0);
        bool canceled = false;
        QTimer poll;
        poll.setInterval(5);
        connect(&poll, &QTimer::timeout, this, [&] {
            auto *dialog = window->findChild<QProgressDialog *>(QStringLiteral("WorkProgress"));
            if (canceled || !dialog || !dialog->isVisible())
                return;
            canceled = true;
            QTest::mouseClick(dialog->findChild<QPushButton *>(), Qt::LeftButton);
        });
        poll.start();
        auto answer = answerFileDialog(longSong);
        click(*window, "ButtonMusic");
        QVERIFY(answer->answered());
        QVERIFY(canceled);
        QCOMPARE(text(*window, "LabelMusic"), QStringLiteral("click.wav (0:03.000)"));
        QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Canceled decoding long.flac"));
        QVERIFY(musicView(*window)->Beats() == beats);
        QFile::remove(longSong);
    }

    // Single: one pass of the rows on the audio clock, then "none".
    void singlePass()
    {
        auto window = openWindow();
        QVERIFY(window);
        QVERIFY(loadSong(*window, m_song));
        typeInto(*window, "EditCount", "3");
        click(*window, "ButtonNew");
        typeInto(*window, "EditFPS", "10");
        click(*window, "RadioSingle");
        QStringList seen;
        QLabel *current = widget<QLabel>(*window, "LabelCurrent");
        click(*window, "ButtonShowList");
        QCOMPARE(text(*window, "ButtonShowList"), QStringLiteral("STOP!"));
        QVERIFY(QTest::qWaitFor([&] {
            if (seen.isEmpty() || seen.last() != current->text())
                seen << current->text();
            return text(*window, "ButtonShowList") == QStringLiteral("Show List");
        }, 10000));
        seen.removeAll(QStringLiteral("none"));
        QCOMPARE(seen, (QStringList{"Element0", "Element1", "Element2"}));
        QCOMPARE(current->text(), QStringLiteral("none"));
    }

    // Repeat: the rows go round while the song plays; the show ends with it.
    void repeatEndsWithSong()
    {
        auto window = openWindow();
        QVERIFY(window);
        QVERIFY(loadSong(*window, m_song));
        typeInto(*window, "EditCount", "2");
        click(*window, "ButtonNew");
        typeInto(*window, "EditFPS", "20");
        QElapsedTimer played;
        played.start();
        click(*window, "ButtonShowList");
        QTRY_COMPARE_WITH_TIMEOUT(text(*window, "ButtonShowList"), QStringLiteral("Show List"), 15000);
        // Not before the three seconds of song were heard.
        QVERIFY2(played.elapsed() >= 2900, qPrintable(QString::number(played.elapsed())));
        QCOMPARE(text(*window, "LabelCurrent"), QStringLiteral("none"));
    }

    // STOP! stops the song and the steps; the strip returns to the highlighted row.
    void stopStopsBoth()
    {
        auto window = openWindow();
        QVERIFY(window);
        QVERIFY(loadSong(*window, m_song));
        typeInto(*window, "EditCount", "2");
        click(*window, "ButtonNew");
        typeInto(*window, "EditFPS", "30");
        click(*window, "ButtonShowList");
        QTRY_VERIFY(text(*window, "LabelCurrent").startsWith(QStringLiteral("Element")));
        QTRY_VERIFY(musicView(*window)->Playhead() > 0);
        click(*window, "ButtonShowList");
        QCOMPARE(text(*window, "ButtonShowList"), QStringLiteral("Show List"));
        const QString last = text(*window, "LabelCurrent");
        QCOMPARE(musicView(*window)->Playhead(), qint64(-1));
        QTest::qWait(300);
        QCOMPARE(text(*window, "LabelCurrent"), last);
    }

    // Blackout during a show to music stops the song and the steps too.
    void blackoutStopsMusic()
    {
        auto window = openWindow();
        QVERIFY(window);
        QVERIFY(loadSong(*window, m_song));
        typeInto(*window, "EditCount", "2");
        click(*window, "ButtonNew");
        click(*window, "ButtonShowList");
        QTRY_VERIFY(text(*window, "LabelCurrent").startsWith(QStringLiteral("Element")));
        click(*window, "ButtonBlackout");
        QCOMPARE(text(*window, "ButtonShowList"), QStringLiteral("Show List"));
        QCOMPARE(text(*window, "LabelCurrent"), QStringLiteral("none"));
        QCOMPARE(musicView(*window)->Playhead(), qint64(-1));
        QTest::qWait(300);
        QCOMPARE(text(*window, "LabelCurrent"), QStringLiteral("none"));
    }

    // Beats: one row per beat mark from where the view was clicked.
    void beatsFromClickedStart()
    {
        auto window = openWindow();
        QVERIFY(window);
        QVERIFY(loadSong(*window, m_song));
        typeInto(*window, "EditCount", "20");
        click(*window, "ButtonNew");
        click(*window, "RadioStepBeats");
        click(*window, "RadioSingle");
        MusicWaveView *view = musicView(*window);
        // Start at 2 s: the beats at 2.25 and 2.75 s remain.
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(view->XOf(2'000'000) + 1, view->height() / 2));
        QVERIFY(view->Start() >= 2'000'000 && view->Start() < 2'200'000);
        QStringList seen;
        click(*window, "ButtonShowList");
        QVERIFY(QTest::qWaitFor([&] {
            const QString now = text(*window, "LabelCurrent");
            if (seen.isEmpty() || seen.last() != now)
                seen << now;
            return text(*window, "ButtonShowList") == QStringLiteral("Show List");
        }, 10000));
        seen.removeAll(QStringLiteral("none"));
        QCOMPARE(seen, (QStringList{"Element0", "Element1"}));
    }

    void beatsNeedMarks()
    {
        auto window = openWindow();
        QVERIFY(window);
        QVERIFY(loadSong(*window, m_song));
        click(*window, "ButtonClearBeats");
        QVERIFY(musicView(*window)->Beats().empty());
        click(*window, "RadioStepBeats");
        BoxRecorder boxes(window.get());
        click(*window, "ButtonShowList");
        QTRY_COMPARE(boxes.boxes.size(), std::size_t(1));
        QCOMPARE(text(*window, "ButtonShowList"), QStringLiteral("Show List"));
        // Detect again brings them back.
        click(*window, "ButtonDetectBeats");
        QTRY_VERIFY_WITH_TIMEOUT(!musicView(*window)->Beats().empty(), 30000);
    }

    // T while the song plays marks a beat where the song is.
    void tap()
    {
        auto window = openWindow();
        QVERIFY(window);
        QVERIFY(loadSong(*window, m_song));
        click(*window, "ButtonClearBeats");
        typeInto(*window, "EditCount", "1");
        click(*window, "ButtonNew");
        click(*window, "ButtonShowList");
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTRY_VERIFY(musicView(*window)->Playhead() > 500'000);
        QWidget *list = widget<QWidget>(*window, "List");
        list->setFocus();
        QTest::keyClick(list, Qt::Key_T);
        QCOMPARE(musicView(*window)->Beats().size(), std::size_t(1));
        QVERIFY(musicView(*window)->Beats()[0] > 500'000);
        click(*window, "ButtonShowList");
    }

    // Save list keeps the music beside the list; Load list brings it back.
    void keptBesideTheList()
    {
        const QString list = m_dir.filePath("show.ll");
        std::vector<std::int64_t> beats;
        {
            auto window = openWindow();
            QVERIFY(window);
            QVERIFY(loadSong(*window, m_song));
            typeInto(*window, "EditCount", "2");
            click(*window, "ButtonNew");
            typeInto(*window, "EditOffset", "-40");
            click(*window, "RadioStepBeats");
            // A mark the user deleted stays deleted.
            MusicWaveView *view = musicView(*window);
            QTest::mouseClick(view, Qt::RightButton, Qt::NoModifier,
                              QPoint(view->XOf(view->Beats()[0]), view->height() / 2));
            beats = view->Beats();
            QCOMPARE(beats.size() + 1, m_track.beatsUs.size());
            auto answer = answerFileDialog(list);
            click(*window, "ButtonSaveList");
            QVERIFY(answer->answered());
        }
        QVERIFY(QFile::exists(list));
        QVERIFY(QFile::exists(list + QStringLiteral(".music.json")));

        auto window = openWindow();
        QVERIFY(window);
        auto answer = answerFileDialog(list);
        click(*window, "ButtonLoadList");
        QVERIFY(answer->answered());
        QCOMPARE(text(*window, "LabelMusic"), QStringLiteral("click.wav (0:03.000)"));
        QCOMPARE(widget<QLineEdit>(*window, "EditOffset")->text(), QStringLiteral("-40"));
        QVERIFY(widget<QRadioButton>(*window, "RadioStepBeats")->isChecked());
        QTest::qWait(200);   // no detection overwrites the kept marks
        QCOMPARE(musicView(*window)->Beats(), beats);
    }

    // The song moved: asked for once; the marks still come back.
    void movedSongAskedOnce()
    {
        QTemporaryDir dir;
        const QString list = dir.filePath("show.ll");
        const QString song = dir.filePath("song.wav");
        QVERIFY(QFile::copy(m_song, song));
        {
            auto window = openWindow();
            QVERIFY(window);
            QVERIFY(loadSong(*window, song));
            typeInto(*window, "EditCount", "1");
            click(*window, "ButtonNew");
            auto answer = answerFileDialog(list);
            click(*window, "ButtonSaveList");
        }
        const QString moved = m_dir.filePath("moved.wav");
        QFile::remove(moved);
        QVERIFY(QFile::rename(song, moved));

        // Both dialogs, in turn: the list's, then the one asking for the song.
        auto window = openWindow();
        QVERIFY(window);
        QStringList titles;
        const QStringList answers{list, moved};
        QTimer answering;
        answering.setInterval(5);
        connect(&answering, &QTimer::timeout, this, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog || dialog->property("lumiplex_seen").toBool())
                return;
            dialog->setProperty("lumiplex_seen", true);
            titles << dialog->windowTitle();
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            if (titles.size() > answers.size() || !name) {
                dialog->reject();
                return;
            }
            name->setText(answers[titles.size() - 1]);
            QTest::keyClick(name, Qt::Key_Return);
        });
        answering.start();
        click(*window, "ButtonLoadList");
        QCOMPARE(titles.size(), 2);
        QCOMPARE(titles[1], QStringLiteral("Where is song.wav?"));
        QCOMPARE(text(*window, "LabelMusic"), QStringLiteral("moved.wav (0:03.000)"));
        QVERIFY(!musicView(*window)->Beats().empty());
    }

    void unreadableMusicFileIgnored()
    {
        QTemporaryDir dir;
        const QString list = dir.filePath("show.ll");
        {
            QFile file(list);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QFile json(list + QStringLiteral(".music.json"));
            QVERIFY(json.open(QIODevice::WriteOnly));
            json.write("{ not json");
        }
        auto window = openWindow();
        QVERIFY(window);
        auto answer = answerFileDialog(list);
        click(*window, "ButtonLoadList");
        QVERIFY(answer->answered());
        QVERIFY2(window->statusBar()->currentMessage().startsWith(QStringLiteral("Ignored show.ll.music.json: ")),
                 qPrintable(window->statusBar()->currentMessage()));
        QCOMPARE(text(*window, "LabelMusic"), QStringLiteral("none"));
    }
};

QTEST_MAIN(TestMusic)
#include "tst_music.moc"
