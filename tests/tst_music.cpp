// Shows to music through the real window, with a sound server of the test's
// own (PulseAudio, null sink): choosing a song, its beats, Show List on the
// audio clock with Single, Repeat and STOP!, and the music kept beside the
// list file.
#include "ListSupport.h"
#include "ManualClock.h"
#include "PtySupport.h"
#include "SongSupport.h"
#include "SoundServer.h"
#include "WindowSupport.h"
#include "document/LongWork.h"
#include "document/RecoveryStore.h"
#include "sound/BeatDetect.h"
#include "show/TimelineView.h"
#include "sound/MusicWaveView.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QStatusBar>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QWheelEvent>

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

// Element0..n-1, each with the cell of its number lit.
void drawLines(QWidget &window, int n)
{
    typeInto(window, "EditCount", QString::number(n));
    click(window, "ButtonNew");
    for (int row = 0; row < n; ++row) {
        clickRow(window, row);
        sendMouse(strip(window), QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, cellPoint(row));
        sendMouse(strip(window), QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, cellPoint(row));
    }
}

// The frame of a line with this one cell lit, as framesOnly() writes it.
QString frameWith(int cell)
{
    QByteArray data(13, '\0');
    data[cell / 8] = char(1u << (cell % 8));
    return QStringLiteral("F") + QString::fromLatin1(data.toHex());
}

// The music as the window shows it: the song, the offset, the step choice,
// the steps per beat and the marks (in ms).
QString musicState(QWidget &window)
{
    QStringList marks;
    for (std::int64_t us : musicView(window)->Beats())
        marks << QString::number(us / 1000);
    return QStringList{text(window, "LabelMusic"), widget<QLineEdit>(window, "EditOffset")->text(),
                       widget<QRadioButton>(window, "RadioStepBeats")->isChecked() ? "beats" : "fps",
                       widget<QComboBox>(window, "ComboStepsPerBeat")->currentText() + "/beat",
                       QString::number(marks.size()) + ": " + marks.join(u',')}
        .join(QStringLiteral(" | "));
}

QAction *menuAction(QWidget &window, const char *name)
{
    return widget<QAction>(window, name);
}

// Where a mark is in the view, to aim the mouse at.
QPoint markPoint(QWidget &window, int index)
{
    MusicWaveView *view = musicView(window);
    return QPoint(view->XOf(view->Beats().at(std::size_t(index))), view->height() / 2);
}

} // namespace

class TestMusic : public QObject
{
    Q_OBJECT

    SoundServer m_server;
    QTemporaryDir m_dir;
    ClickTrack m_track;
    QString m_song;
    QString m_otherSong;
    int m_serial = 0;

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
        m_otherSong = m_dir.filePath("other.flac");
        QVERIFY(SaveAudioFile(m_otherSong, *MakeClickTrack(150, 2).audio, &error));
    }

    // Each change of the music is one step of the list's history: it marks
    // the list unsaved, the "Bearbeiten" menu names it, Undo takes it back
    // (to the saved state) and Redo makes it again.
    //   song      "Music…" with the other song (its beats found)
    //   offset    -40 typed and Return      offsetLeft  -40 typed, the list clicked
    //   typing    -40 typed, not finished (Undo finishes it first)
    //   beats fps the step choice           clear  Clear beats
    //   perBeat   Down on the steps per beat (1 to 2)
    //   detect    Detect again, its result  drag   a mark dragged, three moves
    //   right     a right-click on a mark   delete a mark clicked, the Delete key
    //   tap       T while the song plays
    void musicEditsAreSteps_data()
    {
        QTest::addColumn<QString>("before");   // done and saved first
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("step");
        QTest::newRow("choose a song") << "" << "song" << "Choose song";
        QTest::newRow("offset, Return") << "" << "offset" << "Offset";
        QTest::newRow("offset, field left") << "" << "offsetLeft" << "Offset";
        QTest::newRow("offset, still typing") << "" << "typing" << "";
        QTest::newRow("Beats") << "" << "beats" << "Play by beats";
        QTest::newRow("FPS") << "beats" << "fps" << "Play by FPS";
        QTest::newRow("steps per beat") << "beats" << "perBeat" << "Steps per beat";
        QTest::newRow("Clear beats") << "" << "clear" << "Clear beats";
        QTest::newRow("Detect again") << "clear" << "detect" << "Detect beats";
        QTest::newRow("drag a mark") << "" << "drag" << "Move beat";
        QTest::newRow("right-click a mark") << "" << "right" << "Delete beat";
        QTest::newRow("Delete key") << "" << "delete" << "Delete beat";
        QTest::newRow("Tap") << "clear" << "tap" << "Tap";
    }
    void musicEditsAreSteps()
    {
        QFETCH(QString, before);
        QFETCH(QString, edit);
        QFETCH(QString, step);
        auto opened = openWindow();
        QVERIFY(opened);
        MainApp &window = *opened;
        // Keys and focus as on a desktop: the field loses its focus, T taps.
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QVERIFY(loadSong(window, m_song));
        typeInto(window, "EditCount", "2");
        click(window, "ButtonNew");
        MusicWaveView *view = musicView(window);
        auto act = [&](const QString &what) {
            if (what == "song") {
                auto answer = answerFileDialog(m_otherSong);
                click(window, "ButtonMusic");
                QVERIFY(answer->answered());
                QVERIFY(QTest::qWaitFor([&] { return !view->Beats().empty(); }, 30000));
            } else if (what.startsWith("offset") || what == "typing") {
                typeInto(window, "EditOffset", "-40");
                if (what == "offset")
                    QTest::keyClick(widget<QLineEdit>(window, "EditOffset"), Qt::Key_Return);
                else if (what == "offsetLeft")
                    elementList(window)->setFocus();
            } else if (what == "beats" || what == "fps") {
                click(window, what == "beats" ? "RadioStepBeats" : "RadioStepFPS");
            } else if (what == "perBeat") {
                // Down on the choice, as the keyboard picks the next one.
                auto *choice = widget<QComboBox>(window, "ComboStepsPerBeat");
                choice->setFocus();
                QTest::keyClick(choice, Qt::Key_Down);
                QCOMPARE(choice->currentText(), QStringLiteral("2"));
            } else if (what == "clear") {
                click(window, "ButtonClearBeats");
            } else if (what == "detect") {
                click(window, "ButtonDetectBeats");
                QVERIFY(QTest::qWaitFor([&] { return !view->Beats().empty(); }, 30000));
            } else if (what == "drag") {
                const QPoint at = markPoint(window, 2);
                QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, at);
                for (int dx : {4, 8, 12})
                    QTest::mouseMove(view, at + QPoint(dx, 0));
                QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, at + QPoint(12, 0));
            } else if (what == "right") {
                QTest::mouseClick(view, Qt::RightButton, Qt::NoModifier, markPoint(window, 0));
            } else if (what == "delete") {
                QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, markPoint(window, 1));
                QTest::keyClick(view, Qt::Key_Delete);
            } else if (what == "tap") {
                typeInto(window, "EditFPS", "10");
                click(window, "ButtonShowList");
                QVERIFY(QTest::qWaitFor([&] { return view->Playhead() > 500'000; }, 5000));
                QTest::keyClick(elementList(window), Qt::Key_T);
                click(window, "ButtonShowList");   // STOP!
            }
        };
        for (const QString &what : before.split(u' ', Qt::SkipEmptyParts))
            act(what);
        const QString list = m_dir.filePath(QString("steps%1.ll").arg(m_serial++));
        auto save = answerFileDialog(list);
        click(window, "ButtonSaveList");
        QVERIFY(save->answered());
        QVERIFY(!window.isWindowModified());

        window.activateWindow();   // as the desktop does when a dialog closes
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const QString saved = musicState(window);
        QAction *undo = menuAction(window, "actionUndo");
        const QString undoBefore = undo->text();
        act(edit);
        if (step.isEmpty()) {
            // Typing is no step yet; Undo first makes it one, then takes it back.
            QCOMPARE(undo->text(), undoBefore);
            step = "Offset";
        } else {
            QCOMPARE(undo->text(), "Undo " + step);
            QVERIFY(window.isWindowModified());
        }
        const QString changed = musicState(window);
        QVERIFY2(changed != saved, qPrintable(changed));

        undo->trigger();
        QCOMPARE(musicState(window), saved);
        QVERIFY(!window.isWindowModified());
        QCOMPARE(menuAction(window, "actionRedo")->text(), "Redo " + step);
        menuAction(window, "actionRedo")->trigger();
        QCOMPARE(musicState(window), changed);
        QVERIFY(window.isWindowModified());
    }

    // Music edits are work to lose: closing the window asks about them,
    // a song chosen for no rows yet included.
    void quitAsksAfterAMusicEdit_data()
    {
        QTest::addColumn<bool>("rows");
        QTest::addColumn<QString>("edit");
        QTest::newRow("a song, no rows") << false << "";
        QTest::newRow("offset of a saved list") << true << "offset";
        QTest::newRow("a mark of a saved list") << true << "right";
    }
    void quitAsksAfterAMusicEdit()
    {
        QFETCH(bool, rows);
        QFETCH(QString, edit);
        auto window = openWindow();
        QVERIFY(window);
        QVERIFY(loadSong(*window, m_song));
        if (rows) {
            click(*window, "ButtonNew");
            auto save = answerFileDialog(m_dir.filePath(QString("quit%1.ll").arg(m_serial++)));
            click(*window, "ButtonSaveList");
            QVERIFY(save->answered());
        }
        if (edit == "offset") {
            typeInto(*window, "EditOffset", "25");
            QTest::keyClick(widget<QLineEdit>(*window, "EditOffset"), Qt::Key_Return);
        } else if (edit == "right") {
            QTest::mouseClick(musicView(*window), Qt::RightButton, Qt::NoModifier, markPoint(*window, 0));
        }
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        bool asked = false;
        auto cancel = answerUnsaved(QMessageBox::Cancel, &asked);
        QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier);
        QVERIFY(cancel->answered());
        QVERIFY(asked);
        QVERIFY(window->isVisible());
    }

    // A window killed with unsaved music: Restore at the next start brings
    // the song, the offset, the step choice, the steps per beat and the
    // marks back with the rows.
    void restoreBringsTheMusicBack()
    {
        QString state;
        {
            auto window = openWindow({{"recovery/intervalSeconds", 0.2}});
            QVERIFY(window);
            const QString folder = RecoveryStore::DefaultFolder();   // the test's own, once a window is made
            QVERIFY(loadSong(*window, m_song));
            typeInto(*window, "EditCount", "2");
            click(*window, "ButtonNew");
            typeInto(*window, "EditOffset", "-40");
            QTest::keyClick(widget<QLineEdit>(*window, "EditOffset"), Qt::Key_Return);
            click(*window, "RadioStepBeats");
            auto *perBeat = widget<QComboBox>(*window, "ComboStepsPerBeat");
            perBeat->setCurrentIndex(perBeat->findText("½"));
            QTest::mouseClick(musicView(*window), Qt::RightButton, Qt::NoModifier, markPoint(*window, 0));
            state = musicState(*window);
            const std::size_t marks = musicView(*window)->Beats().size();
            // Its recovery, as it stands when the window is killed: copied
            // where no running window holds it.
            QString base;
            QVERIFY(QTest::qWaitFor([&] {
                for (const QString &name : QDir(folder).entryList({"*.ll.json"}, QDir::Files)) {
                    QFile file(folder + "/" + name);
                    if (!file.open(QIODevice::ReadOnly))
                        continue;
                    const QJsonObject music = QJsonDocument::fromJson(file.readAll()).object()["music"].toObject();
                    if (std::size_t(music["beatsMs"].toArray().size()) == marks && music["step"] == "beats"
                        && music["stepsPerBeat"] == 0.5) {
                        base = folder + "/" + name.chopped(QStringLiteral(".ll.json").size());
                        return true;
                    }
                }
                return false;
            }, 5000));
            for (const char *suffix : {".ll", ".ll.json", ".json"})
                QVERIFY(QFile::copy(base + suffix, folder + "/list-1-killed" + suffix));
        }
        auto next = openWindow();
        QVERIFY(next);
        QCOMPARE(text(*next, "LabelMusic"), QStringLiteral("none"));
        bool restored = false;
        auto answer = std::make_unique<ModalAnswer>([&restored](QWidget *modal) {
            for (QAbstractButton *b : static_cast<QMessageBox *>(modal)->buttons())
                if (b->text() == QLatin1String("Restore")) {
                    restored = true;
                    b->click();
                }
        }, ModalAnswer::MessageBox);
        next->Start(QString());
        QVERIFY(restored);
        QCOMPARE(rowNames(*next), (QStringList{"Element0", "Element1"}));
        QCOMPARE(musicState(*next), state);
        // Unsaved: closing asks.
        bool asked = false;
        auto cancel = answerUnsaved(QMessageBox::Cancel, &asked);
        next->close();
        QVERIFY(asked);
    }

    // A list loaded is the whole show: one without music has none. Music
    // taken back and then saved does not come back from an older file.
    void theListsOwnMusic()
    {
        const QString withMusic = m_dir.filePath("with.ll");
        const QString without = m_dir.filePath("without.ll");
        auto window = openWindow();
        QVERIFY(window);
        click(*window, "ButtonNew");
        auto save = answerFileDialog(without);
        click(*window, "ButtonSaveList");
        QVERIFY(save->answered());
        QVERIFY(!QFile::exists(without + ".json"));
        QVERIFY(loadSong(*window, m_song));
        typeInto(*window, "EditOffset", "30");
        QTest::keyClick(widget<QLineEdit>(*window, "EditOffset"), Qt::Key_Return);
        auto saveWith = answerFileDialog(withMusic);
        click(*window, "ButtonSaveList");
        QVERIFY(saveWith->answered());
        QVERIFY(QFile::exists(withMusic + ".json"));

        auto load = answerFileDialog(without);
        click(*window, "ButtonLoadList");
        QVERIFY(load->answered());
        QCOMPARE(musicState(*window), QStringLiteral("none | 0 | fps | 1/beat | 0: "));
        auto loadWith = answerFileDialog(withMusic);
        click(*window, "ButtonLoadList");
        QVERIFY(loadWith->answered());
        QCOMPARE(text(*window, "LabelMusic"), QStringLiteral("click.wav (0:03.000)"));
        QCOMPARE(widget<QLineEdit>(*window, "EditOffset")->text(), QStringLiteral("30"));
        QVERIFY(!window->isWindowModified());

        // A song chosen, saved, taken back and saved again: the list keeps
        // no music, and loads without it.
        auto plain = answerFileDialog(without);
        click(*window, "ButtonLoadList");
        QVERIFY(plain->answered());
        QVERIFY(loadSong(*window, m_song));
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier);
        QVERIFY(QFile::exists(without + ".json"));
        menuAction(*window, "actionUndo")->trigger();
        QCOMPARE(text(*window, "LabelMusic"), QStringLiteral("none"));
        QVERIFY(window->isWindowModified());
        QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier);
        QVERIFY(!window->isWindowModified());
        QVERIFY(!QFile::exists(without + ".json"));
        auto again = answerFileDialog(without);
        click(*window, "ButtonLoadList");
        QVERIFY(again->answered());
        QCOMPARE(text(*window, "LabelMusic"), QStringLiteral("none"));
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
    // Single: one pass of the rows on the audio clock; then the strip edits
    // the highlighted row again and "Current:" names it.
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
            if (text(*window, "ButtonShowList") == QStringLiteral("Show List"))
                return true;
            if (seen.isEmpty() || seen.last() != current->text())
                seen << current->text();
            return false;
        }, 10000));
        seen.removeAll(QStringLiteral("none"));
        QCOMPARE(seen, (QStringList{"Element0", "Element1", "Element2"}));
        clickRow(*window, 0);
        QCOMPARE(current->text(), QStringLiteral("Element2"));   // left as the show left it
        click(*window, "ButtonShowList");
        click(*window, "ButtonShowList");
        QCOMPARE(current->text(), QStringLiteral("Element0"));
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
        // The strip edits the highlighted row again, and "Current:" names it.
        QCOMPARE(text(*window, "LabelCurrent"), QStringLiteral("Element1"));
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
            if (text(*window, "ButtonShowList") == QStringLiteral("Show List"))
                return true;
            const QString now = text(*window, "LabelCurrent");
            if (seen.isEmpty() || seen.last() != now)
                seen << now;
            return false;
        }, 10000));
        seen.removeAll(QStringLiteral("none"));
        QCOMPARE(seen, (QStringList{"Element0", "Element1"}));
    }

    // The link hears what a show to music really asks of it: at 9600 baud
    // (50 frames a second beside the ticks) a show to music at 100 FPS is
    // more than the line carries, one at 10 FPS is not.
    void capacityOfTheRealRate_data()
    {
        QTest::addColumn<QString>("fps");
        QTest::addColumn<QString>("note");
        QTest::newRow("100 FPS") << "100"
                                 << "At 9600 baud the link carries at most 50 frames per second; this show sends 100";
        QTest::newRow("10 FPS") << "10" << "";
    }
    void capacityOfTheRealRate()
    {
        QFETCH(QString, fps);
        QFETCH(QString, note);
        auto window = openWindow();
        QVERIFY(window);
        ManualClocks clocks;   // the song "plays" on simulated time
        window->SetShowClocks(&clocks);
        QVERIFY(loadSong(*window, m_song));
        click(*window, "ButtonNew");
        Pty pty;
        widget<QComboBox>(*window, "ComboPort")->setItemText(7, pty.path());
        auto *baud = widget<QComboBox>(*window, "ComboBaud");
        baud->setCurrentIndex(baud->findText(QStringLiteral("9600")));
        click(*window, "ButtonConnect");
        QCOMPARE(text(*window, "ButtonConnect"), QStringLiteral("Disconnect"));
        typeInto(*window, "EditFPS", fps);
        auto *status = widget<QStatusBar>(*window, "m_statusBar");
        status->clearMessage();
        click(*window, "ButtonShowList");
        QCOMPARE(text(*window, "ButtonShowList"), QStringLiteral("STOP!"));
        QCOMPARE(status->currentMessage(), note);
        click(*window, "ButtonShowList");
        click(*window, "ButtonConnect");
    }

    // Beats before any marks: the song plays with Tap ready, and each mark
    // tapped is a step of the show at once, the rows following the taps.
    void beatsFromTaps()
    {
        auto window = openWindow();
        QVERIFY(window);
        ManualClocks clocks;   // the song "plays" on simulated time
        window->SetShowClocks(&clocks);
        QVERIFY(loadSong(*window, m_song));
        click(*window, "ButtonClearBeats");
        QVERIFY(musicView(*window)->Beats().empty());
        typeInto(*window, "EditCount", "3");
        click(*window, "ButtonNew");
        click(*window, "RadioStepBeats");
        click(*window, "RadioSingle");
        BoxRecorder boxes(window.get());
        click(*window, "ButtonShowList");
        QCOMPARE(text(*window, "ButtonShowList"), QStringLiteral("STOP!"));
        QVERIFY(boxes.boxes.empty());
        ManualClock &clock = clocks.Latest();
        clock.Run(700'000);
        QCOMPARE(text(*window, "LabelCurrent"), QStringLiteral("none"));   // no marks, no steps
        QStringList seen;
        for (int tap = 0; tap < 3; ++tap) {
            click(*window, "ButtonTap");
            seen << text(*window, "LabelCurrent");
            clock.Run(500'000);
        }
        QCOMPARE(seen, (QStringList{"Element0", "Element1", "Element2"}));
        QCOMPARE(musicView(*window)->Beats(), (std::vector<std::int64_t>{700'000, 1'200'000, 1'700'000}));
        click(*window, "ButtonTap");   // a fourth mark ends the single pass
        QCOMPARE(text(*window, "ButtonShowList"), QStringLiteral("Show List"));
        // Detect again brings the marks found back.
        click(*window, "ButtonDetectBeats");
        QTRY_VERIFY_WITH_TIMEOUT(musicView(*window)->Beats().size() > 4, 30000);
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

    // Steps per beat: a show on beats divides each interval between two
    // marks into as many steps (½: a step on every other mark). The rows'
    // frames arrive at the far end of a pty at those steps, the song
    // "playing" on simulated time.
    void stepsPerBeat_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<int>("steps");
        QTest::addColumn<int>("beats");
        QTest::newRow("1") << "1" << 1 << 1;
        QTest::newRow("2") << "2" << 2 << 1;
        QTest::newRow("3") << "3" << 3 << 1;
        QTest::newRow("½") << "½" << 1 << 2;
    }
    void stepsPerBeat()
    {
        QFETCH(QString, choice);
        QFETCH(int, steps);
        QFETCH(int, beats);
        auto window = openWindow();
        QVERIFY(window);
        ManualClocks clocks;
        window->SetShowClocks(&clocks);
        QVERIFY(loadSong(*window, m_song));
        const std::vector<std::int64_t> marks = musicView(*window)->Beats();
        QVERIFY(marks.size() >= 5);
        // The steps expected: each interval cut into `steps`, every `beats`-th mark.
        std::vector<std::int64_t> due;
        for (std::size_t i = 0; i + 1 < marks.size(); i += std::size_t(beats))
            for (int j = 0; j < steps; ++j)
                due.push_back(marks[i] + (marks[i + 1] - marks[i]) * j / steps);
        drawLines(*window, 3);
        click(*window, "RadioStepBeats");
        auto *combo = widget<QComboBox>(*window, "ComboStepsPerBeat");
        QCOMPARE(combo->currentText(), QStringLiteral("1"));   // one a beat unless chosen
        combo->setCurrentIndex(combo->findText(choice));
        QCOMPARE(combo->currentText(), choice);
        click(*window, "RadioSingle");
        Pty pty;
        widget<QComboBox>(*window, "ComboPort")->setItemText(7, pty.path());
        click(*window, "ButtonConnect");
        pty.readFor(30);
        click(*window, "ButtonShowList");
        ManualClock &clock = clocks.Latest();
        std::int64_t now = 0;
        // Each frame leaves its step's moment early by its time on the line,
        // and "Current:" names the row at the moment.
        const std::int64_t early = FrameLeadUs();
        for (int row = 0; row < 3; ++row) {
            clock.Run(due[std::size_t(row)] - early - now);
            now = due[std::size_t(row)] - early;
            QCOMPARE(framesOnly(pty.readFor(30)).size(), 0);
            clock.Run(early);
            now += early;
            QCOMPARE(framesOnly(pty.readFor(30)), QStringList{frameWith(row)});
            QCOMPARE(text(*window, "LabelCurrent"), QStringLiteral("Element%1").arg(row));
        }
        click(*window, "ButtonShowList");
        click(*window, "ButtonConnect");
        // The length the status bar gives: from the first row's step to the
        // step after the last row's, or to the song's end when there is none.
        const std::int64_t end = due.size() > 3 ? due[3] : m_track.audio->DurationUs();
        const QString division = beats == 2 ? QStringLiteral("½ step per beat")
                               : steps == 1 ? QStringLiteral("1 step per beat")
                                            : QStringLiteral("%1 steps per beat").arg(steps);
        QTRY_COMPARE(widget<QLabel>(*window, "LabelShowLength")->text(),
                     QStringLiteral("3 steps, %1 s at %2").arg(QString::number((end - due[0]) / 1e6, 'f', 1), division));
    }

    // The status bar's count of marks follows them: after a mark is
    // deleted it says how many there are. A show with more steps than the
    // marks give says so in a whole sentence.
    void markCountFollowsTheMarks()
    {
        auto window = openWindow();
        QVERIFY(window);
        QVERIFY(loadSong(*window, m_song));
        MusicWaveView *view = musicView(*window);
        const std::size_t found = view->Beats().size();
        QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Found %1 beats").arg(found));
        QTest::mouseClick(view, Qt::RightButton, Qt::NoModifier, QPoint(view->XOf(view->Beats()[0]), view->height() / 2));
        QCOMPARE(view->Beats().size(), found - 1);
        QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("%1 beat marks").arg(found - 1));

        drawLines(*window, 50);
        click(*window, "RadioStepBeats");
        auto *perBeat = widget<QComboBox>(*window, "ComboStepsPerBeat");
        perBeat->setCurrentIndex(perBeat->findText("½"));
        QTRY_COMPARE(widget<QLabel>(*window, "LabelShowLength")->text(),
                     QStringLiteral("50 steps at ½ step per beat, but the beat marks give only %1 steps")
                         .arg(found / 2));   // one step every two marks, from the first: of found - 1
    }

    // Shift+Show List: the show starts at the current row with the song at
    // that row's time, at the FPS and on the beats; a row past the last mark
    // cannot start a show.
    void playFromARowToTheSong()
    {
        auto window = openWindow();
        QVERIFY(window);
        ManualClocks clocks;
        window->SetShowClocks(&clocks);
        QVERIFY(loadSong(*window, m_song));
        const std::vector<std::int64_t> marks = musicView(*window)->Beats();
        QVERIFY(marks.size() >= 5);
        drawLines(*window, 4);
        clickRow(*window, 1);
        typeInto(*window, "EditHold", "2");
        QTest::keyClick(widget<QLineEdit>(*window, "EditHold"), Qt::Key_Return);
        typeInto(*window, "EditFPS", "10");
        clickRow(*window, 2);
        auto *show = widget<QAbstractButton>(*window, "ButtonShowList");
        // Row 2 comes at step 4: 400 ms into the song.
        QTest::mouseClick(show, Qt::LeftButton, Qt::ShiftModifier, show->rect().center());
        QCOMPARE(text(*window, "ButtonShowList"), QStringLiteral("STOP!"));
        QCOMPARE(clocks.Latest().SongUs(), qint64(400'000));
        QCOMPARE(text(*window, "LabelCurrent"), QStringLiteral("Element2"));
        clocks.Latest().Run(100'000);
        QCOMPARE(text(*window, "LabelCurrent"), QStringLiteral("Element3"));
        click(*window, "ButtonShowList");
        QCOMPARE(musicView(*window)->Start(), qint64(0));   // the next plain start stays where it was

        click(*window, "RadioStepBeats");
        QTest::mouseClick(show, Qt::LeftButton, Qt::ShiftModifier, show->rect().center());
        QCOMPARE(clocks.Latest().SongUs(), marks[3]);
        QCOMPARE(text(*window, "LabelCurrent"), QStringLiteral("Element2"));
        click(*window, "ButtonShowList");

        typeInto(*window, "EditCount", "20");
        click(*window, "ButtonNew");
        clickRow(*window, 20);
        BoxRecorder boxes(window.get());
        QTest::mouseClick(show, Qt::LeftButton, Qt::ShiftModifier, show->rect().center());
        QCOMPARE(boxes.boxes.size(), std::size_t(1));
        QCOMPARE(boxes.boxes[0].title, QStringLiteral("Music"));
        QCOMPARE(boxes.boxes[0].text, QStringLiteral("Element20 comes after the last beat mark."));
        QCOMPARE(text(*window, "ButtonShowList"), QStringLiteral("Show List"));
    }

    // Along a song the timeline shows the time the music view above it does,
    // zoomed and scrolled alike, the beat marks at the same places; in
    // Repeat the rows go round along the song, and "Play from here" on a
    // later pass starts the song there.
    void timelineAlongTheSong()
    {
        auto window = openWindow();
        QVERIFY(window);
        ManualClocks clocks;
        window->SetShowClocks(&clocks);
        QVERIFY(loadSong(*window, m_song));
        drawLines(*window, 2);
        typeInto(*window, "EditFPS", "10");
        auto *view = widget<TimelineView>(*window, "Timeline");
        MusicWaveView *music = musicView(*window);
        QCOMPARE(view->mapTo(window.get(), QPoint(0, 0)).x(), music->mapTo(window.get(), QPoint(0, 0)).x());
        QCOMPARE(view->width(), music->width());
        QTRY_COMPARE(view->ToUs(), qint64(3'000'000));
        QWheelEvent zoom(QPointF(100, 10), view->mapToGlobal(QPointF(100, 10)), QPoint(), QPoint(0, 360), Qt::NoButton,
                         Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &zoom);
        QVERIFY(view->ToUs() - view->FromUs() < 2'000'000);
        QCOMPARE(music->RangeFrom(), view->FromUs());
        QCOMPARE(music->RangeTo(), view->ToUs());
        for (std::int64_t mark : music->Beats())
            if (mark >= view->FromUs() && mark <= view->ToUs())
                QCOMPARE(view->XOf(mark), music->XOf(mark));

        // Two rows of a step each go round every 200 ms; 850 ms is step 8,
        // row 1 of the fourth pass.
        QVERIFY(widget<QRadioButton>(*window, "RadioRepeat")->isChecked());
        const int x = view->XOf(850'000);
        QCOMPARE(view->BlockAt(x).row, 1);
        QCOMPARE(view->BlockAt(x).pass, 3);
        QCOMPARE(chooseFromContextMenu(view, QPoint(x, view->height() / 2), "actionPlayFromHere"),
                 QStringLiteral("Play from here"));
        QCOMPARE(text(*window, "ButtonShowList"), QStringLiteral("STOP!"));
        QCOMPARE(clocks.Latest().SongUs(), qint64(800'000));
        QCOMPARE(text(*window, "LabelCurrent"), QStringLiteral("Element1"));
        clocks.Latest().Run(100'000);
        QCOMPARE(text(*window, "LabelCurrent"), QStringLiteral("Element0"));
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
            auto *perBeat = widget<QComboBox>(*window, "ComboStepsPerBeat");
            perBeat->setCurrentIndex(perBeat->findText("3"));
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
        QVERIFY(QFile::exists(list + QStringLiteral(".json")));
        QVERIFY(!QFile::exists(list + QStringLiteral(".music.json")));

        auto window = openWindow();
        QVERIFY(window);
        auto answer = answerFileDialog(list);
        click(*window, "ButtonLoadList");
        QVERIFY(answer->answered());
        QCOMPARE(text(*window, "LabelMusic"), QStringLiteral("click.wav (0:03.000)"));
        QCOMPARE(widget<QLineEdit>(*window, "EditOffset")->text(), QStringLiteral("-40"));
        QVERIFY(widget<QRadioButton>(*window, "RadioStepBeats")->isChecked());
        QCOMPARE(widget<QComboBox>(*window, "ComboStepsPerBeat")->currentText(), QStringLiteral("3"));
        QTest::qWait(200);   // no detection overwrites the kept marks
        QCOMPARE(musicView(*window)->Beats(), beats);
        QVERIFY(!window->isWindowModified());
    }

    // A list saved by an older version, with its music alone in
    // show.ll.music.json (no steps per beat, no holds): read as it was, one
    // step per beat. Saved again, it is kept in show.ll.json alone.
    void olderMusicFileRead()
    {
        QTemporaryDir dir;
        const QString list = dir.filePath("show.ll");
        QVERIFY(QFile::copy(m_song, dir.filePath("click.wav")));
        {
            QFile file(list);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("A" + QByteArray(";0").repeated(100) + "\r\nB" + QByteArray(";0").repeated(100) + "\r\n");
            QFile json(list + QStringLiteral(".music.json"));
            QVERIFY(json.open(QIODevice::WriteOnly));
            json.write("{\n    \"beatsMs\": [\n        250,\n        750\n    ],\n    \"format\": 1,\n"
                       "    \"offsetMs\": 25,\n    \"song\": \"click.wav\",\n    \"songAbsolute\": \"/gone/click.wav\",\n"
                       "    \"step\": \"beats\"\n}\n");
        }
        auto window = openWindow();
        QVERIFY(window);
        auto answer = answerFileDialog(list);
        click(*window, "ButtonLoadList");
        QVERIFY(answer->answered());
        const QString state = musicState(*window);
        QCOMPARE(state, QStringLiteral("click.wav (0:03.000) | 25 | beats | 1/beat | 2: 250,750"));
        QVERIFY(!window->isWindowModified());

        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(QDir(dir.path()).entryList({"show.ll*"}, QDir::Files), (QStringList{"show.ll", "show.ll.json"}));
        auto again = openWindow();
        QVERIFY(again);
        auto reload = answerFileDialog(list);
        click(*again, "ButtonLoadList");
        QVERIFY(reload->answered());
        QCOMPARE(musicState(*again), state);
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
            // In the file's folder, as a user goes there: a file of the same
            // name in the folder the dialog opened in is not chosen too.
            const QFileInfo answer(answers[titles.size() - 1]);
            dialog->setDirectory(answer.absolutePath());
            name->setText(answer.fileName());
            QTest::keyClick(name, Qt::Key_Return);
        });
        answering.start();
        click(*window, "ButtonLoadList");
        QCOMPARE(titles.size(), 2);
        QCOMPARE(titles[1], QStringLiteral("Where is song.wav?"));
        QCOMPARE(text(*window, "LabelMusic"), QStringLiteral("moved.wav (0:03.000)"));
        QVERIFY(!musicView(*window)->Beats().empty());
    }

    // A song not found keeps what the list has about it: Cancel in "Where
    // is …?", an edit and Save write the same song, offset and marks back.
    // Chosen again with "Music…" the marks stay, as its length matches;
    // another song's marks are its own.
    void missingSongKeptUntilFound()
    {
        QTemporaryDir dir;
        const QString list = dir.filePath("show.ll");
        const QString song = dir.filePath("song.wav");
        QVERIFY(QFile::copy(m_song, song));
        QString kept;                 // the offset, step choices and marks
        auto tail = [](const QString &state) { return state.section(QStringLiteral(" | "), 1); };
        {
            auto window = openWindow();
            QVERIFY(window);
            QVERIFY(loadSong(*window, song));
            // Marks of the user's own, which no detection gives back.
            QTest::mouseClick(musicView(*window), Qt::RightButton, Qt::NoModifier, markPoint(*window, 1));
            typeInto(*window, "EditOffset", "25");
            QTest::keyClick(widget<QLineEdit>(*window, "EditOffset"), Qt::Key_Return);
            typeInto(*window, "EditCount", "1");
            click(*window, "ButtonNew");
            kept = tail(musicState(*window));
            auto answer = answerFileDialog(list);
            click(*window, "ButtonSaveList");
            QVERIFY(answer->answered());
        }
        const QString moved = m_dir.filePath("found-again.wav");
        QFile::remove(moved);
        QVERIFY(QFile::rename(song, moved));
        const int marks = kept.section(QStringLiteral(" | "), 3).section(u':', 0, 0).toInt();
        QVERIFY(marks > 1);

        auto window = openWindow();
        QVERIFY(window);
        int asked = 0;
        QTimer answering;
        answering.setInterval(5);
        connect(&answering, &QTimer::timeout, this, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog || dialog->property("lumiplex_seen").toBool())
                return;
            dialog->setProperty("lumiplex_seen", true);
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            if (++asked == 1 && name) {
                dialog->setDirectory(QFileInfo(list).absolutePath());
                name->setText(QFileInfo(list).fileName());
                QTest::keyClick(name, Qt::Key_Return);
            } else {
                dialog->reject();      // Cancel in "Where is song.wav?"
            }
        });
        answering.start();
        click(*window, "ButtonLoadList");
        answering.stop();
        QCOMPARE(asked, 2);
        QCOMPARE(window->statusBar()->currentMessage(),
                 QStringLiteral("The music song.wav was not found: its offset and %1 beat marks are kept. Music… "
                                "points at it (the marks stay when its length matches)")
                     .arg(marks));
        // No song to lay the marks on: the view has none, the list keeps them.
        QCOMPARE(musicState(*window), QStringLiteral("song.wav (not found) | ") + kept.section(QStringLiteral(" | "), 0, 2) + " | 0: ");
        QVERIFY(!window->isWindowModified());

        typeInto(*window, "EditCount", "1");
        click(*window, "ButtonNew");
        window->findChild<QAction *>("actionSave")->trigger();
        QVERIFY(!window->isWindowModified());
        QFile json(list + QStringLiteral(".json"));
        QVERIFY(json.open(QIODevice::ReadOnly));
        const QJsonObject music = QJsonDocument::fromJson(json.readAll()).object()["music"].toObject();
        QCOMPARE(music["song"].toString(), QStringLiteral("song.wav"));
        QCOMPARE(music["offsetMs"].toDouble(), 25.0);
        QCOMPARE(music["beatsMs"].toArray().size(), marks);
        QCOMPARE(music["songMs"].toDouble(), 3000.0);

        QVERIFY(loadSong(*window, moved));
        QCOMPARE(musicState(*window), QStringLiteral("found-again.wav (0:03.000) | ") + kept);
        QCOMPARE(window->statusBar()->currentMessage(),
                 QStringLiteral("Music: found-again.wav with its %1 beat marks, as the list kept them").arg(marks));

        window->findChild<QAction *>("actionUndo")->trigger();   // missing again, marks and all
        QVERIFY(loadSong(*window, moved));
        QCOMPARE(tail(musicState(*window)), kept);
        window->findChild<QAction *>("actionUndo")->trigger();
        QVERIFY(loadSong(*window, m_otherSong));
        QVERIFY(tail(musicState(*window)) != kept);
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

    // The sound output goes away during a show (headphones pulled, the
    // sound server ended): the show stops and a box says why. Last, as the
    // server stays away.
    void outputGoneEndsTheShow()
    {
        auto window = openWindow();
        QVERIFY(window);
        QVERIFY(loadSong(*window, m_song));
        typeInto(*window, "EditCount", "2");
        click(*window, "ButtonNew");
        BoxRecorder boxes(window.get());
        click(*window, "ButtonShowList");
        QTRY_VERIFY(musicView(*window)->Playhead() > 300'000);
        m_server.Stop();
        QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes.size(), std::size_t(1), 5000);
        QCOMPARE(boxes.boxes[0].title, QStringLiteral("Music"));
        QVERIFY2(boxes.boxes[0].text.startsWith(QStringLiteral("The sound output")), qPrintable(boxes.boxes[0].text));
        QCOMPARE(text(*window, "ButtonShowList"), QStringLiteral("Show List"));
        QCOMPARE(musicView(*window)->Playhead(), qint64(-1));
        const QString last = text(*window, "LabelCurrent");
        QTest::qWait(300);
        QCOMPARE(text(*window, "LabelCurrent"), last);
        QCOMPARE(boxes.boxes.size(), std::size_t(1));
    }
};

QTEST_MAIN(TestMusic)
#include "tst_music.moc"
