// The music view driven with the mouse and keys: a click sets the start, a
// mark is dragged, deleted with Delete or a right-click; what it paints.
#include "SongSupport.h"
#include "sound/MusicWaveView.h"

#include <QSignalSpy>
#include <QTest>

using namespace lumiplex_test;

namespace {

// A 10 s song in a view 1001 pixels wide: 10 ms a pixel.
struct Fixture
{
    MusicWaveView view;
    Fixture()
    {
        view.resize(1001, 80);
        view.SetSong(MakeClickTrack(120, 10, 8000, 1).audio);
        view.SetBeats({1'000'000, 2'000'000, 3'000'000});
        view.show();
    }
};

} // namespace

class TestMusicView : public QObject
{
    Q_OBJECT

private slots:
    void clickSetsStart()
    {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.view));
        QSignalSpy chosen(&f.view, &MusicWaveView::StartChosen);
        QTest::mouseClick(&f.view, Qt::LeftButton, Qt::NoModifier, QPoint(450, 40));
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen.at(0).at(0).toLongLong(), qint64(4'500'000));
        QCOMPARE(f.view.Start(), qint64(4'500'000));
        // The start line is drawn there, the part before it dimmed.
        const QImage shot = f.view.grab().toImage();
        QCOMPARE(shot.pixelColor(450, 5), QColor(0x40, 0xe0, 0x70));
        QVERIFY(shot.pixelColor(150, 5).lightness() < shot.pixelColor(700, 5).lightness());
    }

    void dragMovesMark()
    {
        Fixture f;
        QSignalSpy edited(&f.view, &MusicWaveView::BeatsEdited);
        QSignalSpy chosen(&f.view, &MusicWaveView::StartChosen);
        QTest::mousePress(&f.view, Qt::LeftButton, Qt::NoModifier, QPoint(202, 40));   // near the 2 s mark
        QCOMPARE(f.view.SelectedBeat(), 1);
        QTest::mouseMove(&f.view, QPoint(250, 40));
        QTest::mouseMove(&f.view, QPoint(350, 40));   // past the 3 s mark: the order follows
        QTest::mouseRelease(&f.view, Qt::LeftButton, Qt::NoModifier, QPoint(350, 40));
        QCOMPARE(f.view.Beats(), (std::vector<std::int64_t>{1'000'000, 3'000'000, 3'500'000}));
        QCOMPARE(f.view.SelectedBeat(), 2);
        QCOMPARE(edited.count(), 1);
        QCOMPARE(chosen.count(), 0);   // taking a mark sets no start

        // Delete removes the selected one.
        QTest::keyClick(&f.view, Qt::Key_Delete);
        QCOMPARE(f.view.Beats(), (std::vector<std::int64_t>{1'000'000, 3'000'000}));
        QCOMPARE(edited.count(), 2);
        QCOMPARE(f.view.SelectedBeat(), -1);
        QTest::keyClick(&f.view, Qt::Key_Delete);   // nothing selected: nothing goes
        QCOMPARE(f.view.Beats().size(), std::size_t(2));
    }

    void rightClickDeletes()
    {
        Fixture f;
        QSignalSpy edited(&f.view, &MusicWaveView::BeatsEdited);
        QTest::mouseClick(&f.view, Qt::RightButton, Qt::NoModifier, QPoint(99, 40));
        QCOMPARE(f.view.Beats(), (std::vector<std::int64_t>{2'000'000, 3'000'000}));
        // Away from any mark a right-click does nothing.
        QTest::mouseClick(&f.view, Qt::RightButton, Qt::NoModifier, QPoint(600, 40));
        QCOMPARE(f.view.Beats().size(), std::size_t(2));
        QCOMPARE(edited.count(), 1);
    }

    void paintsMarksAndPlayhead()
    {
        Fixture f;
        f.view.SetPlayhead(5'000'000);
        const QImage shot = f.view.grab().toImage();
        QCOMPARE(shot.pixelColor(100, 2), QColor(0xff, 0x80, 0x30));   // mark, top
        QCOMPARE(shot.pixelColor(100, 78), QColor(0xff, 0x80, 0x30));  // and bottom
        QCOMPARE(shot.pixelColor(500, 40), QColor(Qt::white));         // playhead
        f.view.SetPlayhead(-1);
        QVERIFY(f.view.grab().toImage().pixelColor(500, 2) != QColor(Qt::white));
    }

    // Without a song a click chooses nothing.
    void noSong()
    {
        MusicWaveView view;
        view.resize(300, 60);
        QSignalSpy chosen(&view, &MusicWaveView::StartChosen);
        QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(150, 30));
        QCOMPARE(chosen.count(), 0);
    }
};

QTEST_MAIN(TestMusicView)
#include "tst_musicview.moc"
