// The show's document and its one history with no window: a list of rows
// that is never shown, the history's steps on the rows and the music, what
// counts as unsaved work, and what is kept beside the list.

#include "SongSupport.h"

#include "editor/DrawScene.h"
#include "editor/EditedLine.h"
#include "elements/Element.h"
#include "elements/ListRows.h"
#include "history/ListHistory.h"
#include "history/MusicSteps.h"
#include "show/ShowDocument.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QListWidget>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace lumiplex_test;

struct Doc
{
    explicit Doc(int rows)
    {
        std::vector<std::unique_ptr<Element>> made;
        for (int r = 0; r < rows; ++r) {
            auto element = CreateElement();
            element->item->setText(QStringLiteral("Row%1").arg(r));
            made.push_back(std::move(element));
        }
        history.AddRows(QStringLiteral("New"), std::move(made), 0, rows - 1, rows);
    }

    QListWidget list;
    ElementList elements;
    DrawScene scene{0, 0, 800, 8};
    EditedLine line{&scene, &list, elements};
    ListRows rows{list, elements};
    ShowDocument doc{rows};
    ListHistory history{&list, elements, line, doc};
};

class ShowDocumentTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QString error;
        m_song = m_dir.filePath("click.wav");
        QVERIFY2(SaveAudioFile(m_song, *MakeClickTrack(100, 3.0).audio, &error), qPrintable(error));
    }

    // Unsaved work is what lies between the saved step and this one, and a
    // list replaced by one read from a file is saved as it stands, even
    // after a list that never was (clear() keeps an empty stack's mark).
    void unsavedWorkFollowsTheHistory()
    {
        Doc d(2);
        QSignalSpy work(&d.doc, &ShowDocument::WorkChanged);
        QVERIFY(d.doc.Modified());
        d.doc.MarkSaved();
        QVERIFY(!d.doc.Modified());
        d.history.ChangeHolds("Hold", {0}, [](int) { return 3; });
        QVERIFY(d.doc.Modified());
        d.history.Undo();
        QVERIFY(!d.doc.Modified());
        QVERIFY(work.size() >= 3);

        d.doc.Restart(false);   // restored work no file has
        QVERIFY(d.doc.Modified());
        d.doc.Restart(true);    // then a file read in its place
        QVERIFY(!d.doc.Modified());
        d.doc.Restart(false);
        d.history.ChangeHolds("Hold", {1}, [](int) { return 2; });
        d.history.Undo();
        QVERIFY(d.doc.Modified());   // back where no file is
    }

    // A hold's step changes the timing, both ways, and says so.
    void holdsMoveTheTiming()
    {
        Doc d(3);
        QSignalSpy holds(&d.doc, &ShowDocument::HoldsChanged);
        QSignalSpy timing(&d.doc, &ShowDocument::TimingChanged);
        d.history.ChangeHolds("Hold", {0, 2}, [](int) { return 4; });
        QCOMPARE(d.doc.Timing().holds, (std::vector<int>{4, 1, 4}));
        QCOMPARE(holds.size(), 1);
        QVERIFY(timing.size() >= 1);
        d.history.Undo();
        QCOMPARE(d.doc.Timing().holds, (std::vector<int>{1, 1, 1}));
        d.history.Redo();
        QCOMPARE(d.doc.Timing().holds, (std::vector<int>{4, 1, 4}));
        QCOMPARE(holds.size(), 3);
    }

    // The music's steps change the document; each is undone and redone as
    // one, and the timing follows: on beats from the start, divided.
    void musicStepsOnTheDocument()
    {
        Doc d(1);
        const std::vector<std::int64_t> beats{250'000, 850'000, 1'450'000};
        d.history.Do(MakeSongStep(d.doc, QString(), {}, m_song, beats, false));
        QVERIFY(d.doc.HasSong());
        d.history.Do(MakeOffsetStep(d.doc, "0", "-40"));
        d.history.Do(MakeStepChoiceStep(d.doc, true));
        d.history.Do(MakeStepsPerBeatStep(d.doc, "1", "2"));
        ShowTiming timing = d.doc.Timing();
        QVERIFY(timing.song);
        QCOMPARE(timing.offsetUs, -40'000);
        QCOMPARE(timing.schedule.Mode(), StepMode::Beats);
        QCOMPARE(timing.schedule.DueUs(1), 250'000);
        QCOMPARE(timing.schedule.DueUs(2), 550'000);   // halfway to the next mark

        QSignalSpy beatsChanged(&d.doc, &ShowDocument::BeatsChanged);
        d.history.Do(MakeTapStep(d.doc, DiffBeatMarks(d.doc.Beats(), {250'000, 850'000, 1'000'000, 1'450'000})));
        QCOMPARE(beatsChanged.takeFirst().at(0).toBool(), true);   // a tap plays at once
        d.history.Undo();
        QCOMPARE(beatsChanged.takeFirst().at(0).toBool(), false);
        QCOMPARE(d.doc.Beats(), beats);
        d.history.Redo();
        QCOMPARE(beatsChanged.takeFirst().at(0).toBool(), false);   // only when tapped

        for (int i = 0; i < 5; ++i)
            d.history.Undo();
        QVERIFY(!d.doc.HasSong());
        QCOMPARE(d.doc.Offset(), QStringLiteral("0"));
        QVERIFY(!d.doc.ByBeats());
        QVERIFY(!d.doc.Timing().song);
    }

    // What stops a show from starting, in the order the user meets it.
    void startProblems()
    {
        Doc d(1);
        QString title, text;
        d.doc.SetFpsText("x");
        QVERIFY(d.doc.StartProblem(&title, &text));
        QCOMPARE(text, QStringLiteral("Please set a number to FPS field!"));
        d.history.Do(MakeSongStep(d.doc, QString(), {}, m_song, {}, false));
        d.history.Do(MakeOffsetStep(d.doc, "0", "soon"));
        QVERIFY(d.doc.StartProblem(&title, &text));
        QCOMPARE(title, QStringLiteral("info"));
        QCOMPARE(text, QStringLiteral("Please set a number of milliseconds to the Offset field!"));
        d.history.Do(MakeOffsetStep(d.doc, "soon", "12"));
        d.history.Do(MakeStepChoiceStep(d.doc, true));
        QVERIFY(!d.doc.StartProblem(&title, &text));   // on beats the FPS plays no part
    }

    // A list whose song moved keeps the song's name, its offset and marks:
    // saved back as they were, they are not lost, and the song found again
    // plays with them.
    void songNotFoundKeepsTheMusic()
    {
        QTemporaryDir dir;
        const QString song = dir.filePath("gone.wav");
        QVERIFY(QFile::copy(m_song, song));
        const QString list = dir.filePath("show.ll");
        QByteArray kept;
        {
            Doc d(1);
            d.history.Do(MakeSongStep(d.doc, QString(), {}, song, {250'000, 850'000}, false));
            d.history.Do(MakeOffsetStep(d.doc, "0", "25"));
            kept = d.doc.Sidecar().WholeText(dir.path());
        }
        QVERIFY(QFile::remove(song));

        Doc d(1);
        QSignalSpy notFound(&d.doc, &ShowDocument::SongNotFound);
        QJsonObject whole = QJsonDocument::fromJson(kept).object();
        QFile file(dir.filePath("beside.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kept);
        file.close();
        QCOMPARE(d.doc.Sidecar().PutWhole(file.fileName(), dir.path()), QStringList());
        QCOMPARE(notFound.size(), 1);
        QVERIFY(!d.doc.HasSong());
        QVERIFY(!d.doc.Timing().song);   // a plain show meanwhile
        QCOMPARE(d.doc.SongPath(), song);
        QCOMPARE(d.doc.Beats(), (std::vector<std::int64_t>{250'000, 850'000}));
        QVERIFY(!d.doc.Sidecar().IsEmpty());
        QCOMPARE(QJsonDocument::fromJson(d.doc.Sidecar().WholeText(dir.path())).object().value("music"),
                 whole.value("music"));

        // Found elsewhere: the marks come along, and Undo gives the missing song back.
        d.history.Do(MakeSongStep(d.doc, d.doc.SongPath(), d.doc.Beats(), m_song, d.doc.Beats(), false));
        QVERIFY(d.doc.HasSong());
        QCOMPARE(d.doc.Beats(), (std::vector<std::int64_t>{250'000, 850'000}));
        d.history.Undo();
        QVERIFY(!d.doc.HasSong());
        QCOMPARE(d.doc.SongPath(), song);
        QCOMPARE(d.doc.Beats().size(), 2u);
    }

private:
    QTemporaryDir m_dir;
    QString m_song;
};

QTEST_MAIN(ShowDocumentTest)
#include "tst_showdocument.moc"
