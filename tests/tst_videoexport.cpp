// "Export video…" as a user meets it, in a window of its own (the list, a
// status bar, the action) over a show's document: the size asked for, the
// file dialog, the progress dialog's Cancel, the messages; the file read
// back with FFmpeg's own tools.

#include "SongSupport.h"
#include "TestSupport.h"
#include "VideoSupport.h"
#include "document/LongWork.h"
#include "elements/Element.h"
#include "elements/ListRows.h"
#include "export/VideoExport.h"
#include "show/ShowDocument.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMainWindow>
#include <QProgressDialog>

using namespace lumiplex_test;

namespace {

struct ExportWindow
{
    QMainWindow window;
    QListWidget *list = new QListWidget;
    QAction *action = new QAction(QStringLiteral("Export video…"), &window);
    ElementList elements;
    ListRows rows{*list, elements};
    ShowDocument doc{rows};
    VideoExport exporter{{&window, window.statusBar(), action}, doc};

    // Rows whose lines light cells 10 r to 10 r + 3, held as given, at this rate.
    ExportWindow(const std::vector<int> &holds, int fps)
    {
        window.setCentralWidget(list);
        for (std::size_t r = 0; r < holds.size(); ++r) {
            Element *element = elements.Append(CreateElement());
            for (std::size_t c = 10 * r; c < 10 * r + 4 && c < std::size_t(kCellCount); ++c)
                (*element->pattern)[c] = 1;
            element->item->setText(QStringLiteral("Element%1").arg(r));
            element->hold = holds[r];
            list->addItem(element->item);
        }
        doc.SetFpsText(QString::number(fps));
        window.show();
    }
    // The show plays to a song of `seconds`, saved in `dir`.
    void PlayTo(const QTemporaryDir &dir, double seconds)
    {
        const QString song = dir.filePath(QStringLiteral("song.wav"));
        QString error;
        QVERIFY2(SaveAudioFile(song, *MakeClicksAt({100'000}, seconds).audio, &error), qPrintable(error));
        doc.PutSong(song, {});
        QVERIFY(doc.HasSong());
    }
};

// Answers the size dialog: the size of this caption, then OK (or Cancel).
std::unique_ptr<ModalAnswer> answerSize(const QString &caption, QString *about = nullptr, bool ok = true)
{
    return std::make_unique<ModalAnswer>([caption, about, ok](QWidget *modal) {
        auto *combo = modal->findChild<QComboBox *>(QStringLiteral("ComboVideoSize"));
        QVERIFY(combo);
        if (about)
            *about = modal->findChild<QLabel *>(QStringLiteral("LabelVideoShow"))->text();
        const int index = combo->findText(caption);
        QVERIFY(index >= 0);
        // Chosen with the keyboard, as the box's list would be.
        combo->setFocus();
        while (combo->currentIndex() < index)
            QTest::keyClick(combo, Qt::Key_Down);
        while (combo->currentIndex() > index)
            QTest::keyClick(combo, Qt::Key_Up);
        auto *buttons = modal->findChild<QDialogButtonBox *>();
        QTest::mouseClick(buttons->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel), Qt::LeftButton);
    });
}

} // namespace

class VideoExportTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        isolateUserFiles();
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty(),
                 "ffprobe reads the videos back: ./build.sh test installs it (package ffmpeg)");
    }

    // The whole way: size, name, the file with the rows at their holds and
    // the song, and the status bar's word on it.
    void exportsTheShow_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("size");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("song");
        QTest::addRow("WebM with the song, the strip's size") << "show.webm" << "800 × 8 (the strip)" << 800 << 8 << true;
        QTest::addRow("MP4 without a song, 1280 x 720") << "show.mp4" << "1280 × 720" << 1280 << 720 << false;
    }
    void exportsTheShow()
    {
        QFETCH(QString, name);
        QFETCH(QString, size);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, song);
        QTemporaryDir dir;
        ExportWindow w({2, 1, 3, 4}, 10);   // 1 s
        if (song)
            w.PlayTo(dir, 2.0);
        QString about;
        auto sizeAnswer = answerSize(size, &about);
        auto fileAnswer = answerFileDialog(dir.filePath(name));
        w.exporter.Export();
        QVERIFY(sizeAnswer->answered());
        QVERIFY(fileAnswer->answered());
        QCOMPARE(about, QStringLiteral("One pass of the show, 0:01.000, at 10 frames a second, %1.")
                            .arg(song ? QStringLiteral("with the song") : QStringLiteral("without sound")));
        QCOMPARE(w.window.statusBar()->currentMessage(), QStringLiteral("Exported 10 frames (0:01.000) to %1").arg(name));
        QVERIFY(w.action->isEnabled());

        const QString path = dir.filePath(name);
        const Probe p = probe(path);
        QCOMPARE(p.width, width);
        QCOMPARE(p.height, height);
        QCOMPARE(p.frames, 10);
        QCOMPARE(p.streams, song ? 2 : 1);
        const std::vector<QImage> pictures = decodePictures(path, width, height);
        QCOMPARE(pictures.size(), std::size_t(10));
        const int rowOf[] = {0, 0, 1, 2, 2, 2, 3, 3, 3, 3};
        for (int i = 0; i < 10; ++i) {
            // The row's first lit cell and the dark cell after its four.
            const int y = height / 2;
            const int lit = (10 * rowOf[i]) * width / 100 + width / 200;
            const int dark = (10 * rowOf[i] + 4) * width / 100 + width / 200;
            const QRgb l = pictures[static_cast<std::size_t>(i)].pixel(lit, y);
            const QRgb d = pictures[static_cast<std::size_t>(i)].pixel(dark, y);
            QVERIFY2(qRed(l) > 200 && qGreen(l) < 60 && qBlue(l) < 60, qPrintable(QString::number(i)));
            QVERIFY2(qRed(d) > 200 && qGreen(d) > 200 && qBlue(d) > 200, qPrintable(QString::number(i)));
        }
    }

    // Canceled at the size: no file dialog, nothing written. Again, and the
    // size chosen last is offered.
    void canceledAtTheSize()
    {
        QTemporaryDir dir;
        ExportWindow w({1, 1}, 30);
        auto sizeAnswer = answerSize(QStringLiteral("1920 × 1080"), nullptr, false);
        w.exporter.Export();
        QVERIFY(sizeAnswer->answered());
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 0);

        QString chosen;
        auto sizeAgain = std::make_unique<ModalAnswer>([&](QWidget *modal) {
            chosen = modal->findChild<QComboBox *>(QStringLiteral("ComboVideoSize"))->currentText();
            qobject_cast<QDialog *>(modal)->reject();
        });
        w.exporter.Export();
        // Canceling chose nothing: the first size again.
        QCOMPARE(chosen, QStringLiteral("1280 × 720"));
    }

    // A name with another ending: the user is told, and chooses again.
    void anotherEnding()
    {
        QTemporaryDir dir;
        ExportWindow w({1, 1}, 30);
        auto sizeAnswer = answerSize(QStringLiteral("800 × 8 (the strip)"));
        auto fileAnswer = answerFileDialog(dir.filePath(QStringLiteral("show.avi")));
        std::unique_ptr<ModalAnswer> again;
        QString told;
        auto box = std::make_unique<ModalAnswer>([&](QWidget *modal) {
            told = qobject_cast<QMessageBox *>(modal)->text();
            again = answerFileDialog(dir.filePath(QStringLiteral("show.webm")));
            qobject_cast<QMessageBox *>(modal)->accept();
        }, ModalAnswer::MessageBox);
        w.exporter.Export();
        QCOMPARE(told, QStringLiteral("show.avi: a video is written as MP4 (.mp4) or WebM (.webm)."));
        QVERIFY(again && again->answered());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("show.webm")});
    }

    void nothingToExport_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("text");
        QTest::addRow("empty list") << 0 << "The list is empty: there is nothing to export.";
        // The song ends before the first step comes.
        QTest::addRow("no row seen") << 3 << "This show has no row to see: there is nothing to export.";
    }
    void nothingToExport()
    {
        QFETCH(int, rows);
        QFETCH(QString, text);
        QTemporaryDir dir;
        ExportWindow w(std::vector<int>(static_cast<std::size_t>(rows), 1), 10);
        if (rows > 0)
            w.PlayTo(dir, 0.05);
        BoxRecorder boxes(&w.window);
        w.exporter.Export();
        QCOMPARE(boxes.boxes.size(), std::size_t(1));
        QCOMPARE(boxes.boxes[0].title, QStringLiteral("Export video"));
        QCOMPARE(boxes.boxes[0].text, text);
        QVERIFY(boxes.boxes[0].parentIsWindow);
    }

    // A long export runs as the window's long work: its progress dialog's
    // Cancel stops it, the file that was there stays, nothing lies beside it.
    void canceledWhileWriting()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("long.webm"));
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("before");
        old.close();
        // 100 rows of 3 s each at 60 FPS in full HD: minutes of work.
        ExportWindow w(std::vector<int>(100, 180), 60);
        LongWork work(&w.window, {}, nullptr);
        work.SetDialogDelay(0);
        auto sizeAnswer = answerSize(QStringLiteral("1920 × 1080"));
        auto fileAnswer = answerFileDialog(path);
        std::unique_ptr<ModalAnswer> overwrite;   // Qt's own question for a file that is there
        auto yes = std::make_unique<ModalAnswer>([](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            box->button(QMessageBox::Yes)->click();
        }, ModalAnswer::MessageBox);
        bool sawProgress = false;
        QTimer cancel;
        cancel.setInterval(20);
        connect(&cancel, &QTimer::timeout, this, [&] {
            for (QProgressDialog *dialog : w.window.findChildren<QProgressDialog *>()) {
                if (dialog->isVisible() && dialog->value() > 10) {
                    sawProgress = true;
                    QTest::mouseClick(dialog->findChild<QPushButton *>(), Qt::LeftButton);
                    cancel.stop();
                }
            }
        });
        cancel.start();
        w.exporter.Export();
        QVERIFY(sawProgress);
        QCOMPARE(w.window.statusBar()->currentMessage(), QStringLiteral("Export canceled: long.webm was not written"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("long.webm")});
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("before"));
        QVERIFY(w.action->isEnabled());
    }

    // What the video shows of a show to a song on beats from a chosen
    // start: the rows from the first beat after it, the song heard from
    // there, the offset (which times the projector) left out.
    void showOfTheTiming()
    {
        QTemporaryDir dir;
        ExportWindow w({1, 2}, 10);
        w.PlayTo(dir, 3.0);
        w.doc.ChangeBeats(DiffBeatMarks({}, {250'000, 750'000, 1'250'000, 1'750'000, 2'250'000}), true);
        w.doc.PutByBeats(true);
        w.doc.PutOffset(QStringLiteral("-40"));
        w.doc.SetStartUs(600'000);
        const VideoShow show = VideoShowOf(w.doc.Timing(), w.doc.Audio());
        QCOMPARE(show.fps, 60);
        QVERIFY(show.audio);
        QCOMPARE(show.songFromUs, 750'000);
        QCOMPARE(show.spans.size(), 2u);
        QCOMPARE(show.spans[0].row, 0);
        QCOMPARE(show.spans[0].startUs, 0);
        QCOMPARE(show.spans[0].endUs, 500'000);
        QCOMPARE(show.spans[1].row, 1);
        QCOMPARE(show.spans[1].endUs, 1'500'000);   // held two beats
    }

    void rates_data()
    {
        QTest::addColumn<bool>("beats");
        QTest::addColumn<int>("typed");
        QTest::addColumn<int>("fps");
        QTest::addRow("FPS 25") << false << 25 << 25;
        QTest::addRow("FPS 60") << false << 60 << 60;
        QTest::addRow("FPS 100: the most a video takes") << false << 100 << 60;
        QTest::addRow("Beats") << true << 7 << 60;
    }
    void rates()
    {
        QFETCH(bool, beats);
        QFETCH(int, typed);
        QFETCH(int, fps);
        QCOMPARE(VideoFps(beats, typed), fps);
    }
};

QTEST_MAIN(VideoExportTest)
#include "tst_videoexport.moc"
