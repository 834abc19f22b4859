// The "Datei" menu and "Export animation…" through the real window: the
// menu's entries clicked with the mouse and their keys, and the GIF of a
// show read back: frames, pixels as the preview draws them, and timing as
// the show itself plays it (with holds, and to a song on its beats).
#include "ListSupport.h"
#ifdef LUMIPLEX_VIDEO
#include "VideoSupport.h"
#endif
#include "ManualClock.h"
#include "WindowSupport.h"
#include "document/DialogFolder.h"
#include "document/LongWork.h"
#include "export/LineGif.h"
#include "SongSupport.h"
#include "sound/MusicWaveView.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QProgressDialog>
#include <QShortcut>

#include <random>

using namespace lumiplex_test;

namespace {

struct ReadGif
{
    std::vector<QImage> frames;
    std::vector<int> delaysMs;
    int loopCount = 0;
};

ReadGif readGif(const QString &path)
{
    QImageReader reader(path, "gif");
    ReadGif gif;
    gif.loopCount = reader.loopCount();
    QImage image;
    while (reader.read(&image)) {
        gif.frames.push_back(image.convertToFormat(QImage::Format_RGB32));
        gif.delaysMs.push_back(reader.nextImageDelay());
    }
    return gif;
}

// Opens "Datei" with the mouse and clicks the entry.
Element *elementAt(MainApp &window, int row)
{
    return window.Elements().Find(elementList(window)->item(row));
}

// Rows Element0.. with a line of their own each (row r lights cells
// 10r .. 10r + 3) and the holds given.
std::vector<LinePattern> makeRows(MainApp &window, const std::vector<int> &holds)
{
    typeInto(window, "EditCount", QString::number(holds.size()));
    click(window, "ButtonNew");
    std::vector<LinePattern> lines;
    for (int row = 0; row < static_cast<int>(holds.size()); ++row) {
        LinePattern line{};
        for (int cell = 10 * row; cell < 10 * row + 4; ++cell)
            line[static_cast<std::size_t>(cell)] = 1;
        *elementAt(window, row)->pattern = line;
        lines.push_back(line);
        // The hold as a user gives it: the row clicked, the Hold field typed.
        clickRow(window, row);
        typeInto(window, "EditHold", QString::number(holds[static_cast<std::size_t>(row)]));
        QTest::keyClick(widget<QLineEdit>(window, "EditHold"), Qt::Key_Return);
        if (elementAt(window, row)->hold != holds[static_cast<std::size_t>(row)])
            qFatal("row %d did not take its hold", row);
    }
    return lines;
}

// What the preview strip shows now, as an image: the pixmap in its scene.
QImage previewImage(MainApp &window)
{
    auto *view = widget<QGraphicsView>(window, "LaserLine");
    const QList<QGraphicsItem *> items = view->scene()->items();
    if (items.size() != 1)
        return QImage();
    return static_cast<QGraphicsPixmapItem *>(items.first())->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
}

// The pictures the preview shows for each row, clicked in turn. The rows'
// lines differ, so a row's picture is there once the preview has changed
// (at its next tick, which a busy machine may hold up) and then stays.
std::vector<QImage> previewsOfRows(MainApp &window)
{
    std::vector<QImage> previews;
    for (int row = 0; row < elementList(window)->count(); ++row) {
        const QImage before = previewImage(window);
        const bool changes = elementList(window)->currentRow() != row;
        clickRow(window, row);
        if (changes && !QTest::qWaitFor([&] { return previewImage(window) != before; }, 5000))
            qWarning("the preview did not change to row %d", row);
        QTest::qWait(30);   // a few ticks more: the picture stays
        previews.push_back(previewImage(window));
    }
    return previews;
}

// The row whose preview the frame is, or -1.
int rowOf(const QImage &frame, const std::vector<QImage> &previews)
{
    for (std::size_t row = 0; row < previews.size(); ++row)
        if (frame == previews[row])
            return static_cast<int>(row);
    return -1;
}

int linesIn(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? static_cast<int>(file.readAll().count("\r\n")) : -1;
}

QString status(QMainWindow &window)
{
    return window.statusBar()->currentMessage();
}

// Exports through the menu to `path`; the status bar's word on it.
QString exportTo(MainApp &window, const QString &path)
{
    auto answer = answerFileDialog(path);
    if (!fromDateiMenu(window, "actionExportAnimation") || !answer->answered())
        return QStringLiteral("no export dialog");
    return status(window);
}

std::int64_t hundredths(std::int64_t us)
{
    return (us + 5'000) / 10'000;
}

} // namespace

class TestExport : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    // Each key of the menu is the entry's alone: a second definition would
    // make the key ambiguous, and then it does nothing at all.
    void keysDefinedOnce()
    {
        auto window = openWindow();
        QVERIFY(window);
        const QList<QKeySequence> keys{QKeySequence(Qt::CTRL | Qt::Key_O), QKeySequence(Qt::CTRL | Qt::Key_S),
                                       QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
                                       QKeySequence(Qt::CTRL | Qt::Key_Q)};
        const char *owners[] = {"actionOpen", "actionSave", "actionSaveAs", "actionBeenden"};
        for (int i = 0; i < keys.size(); ++i) {
            QStringList holders;
            for (QAction *action : window->findChildren<QAction *>())
                if (action->shortcuts().contains(keys[i]))
                    holders << action->objectName();
            for (QShortcut *shortcut : window->findChildren<QShortcut *>())
                if (shortcut->key() == keys[i])
                    holders << QStringLiteral("a shortcut");
            QCOMPARE(holders, QStringList{QString::fromLatin1(owners[i])});
        }
    }

    // Each entry, clicked in the menu, does what its key does.
    void entriesFromTheMenu()
    {
        auto window = openWindow();
        QVERIFY(window);
        const QString first = m_dir.filePath("menu.ll");
        const QString second = m_dir.filePath("menu-as.ll");
        typeInto(*window, "EditCount", "2");
        click(*window, "ButtonNew");

        // Save with no file yet asks where.
        QString filter;
        auto save = answerFileDialog(first, &filter);
        QVERIFY(fromDateiMenu(*window, "actionSave"));
        QVERIFY(save->answered());
        QCOMPARE(filter, QStringLiteral("Laser List (*.ll);;All files (*.*)"));
        QCOMPARE(linesIn(first), 2);
        // Then it writes there at once, without a dialog.
        click(*window, "ButtonNew");
        {
            BoxRecorder boxes(window.get());
            auto noDialog = std::make_unique<ModalAnswer>([](QWidget *modal) { static_cast<QDialog *>(modal)->reject(); });
            QVERIFY(fromDateiMenu(*window, "actionSave"));
            QTest::qWait(50);
            QVERIFY(!noDialog->answered());
            QVERIFY(boxes.boxes.empty());
        }
        QCOMPARE(linesIn(first), 4);
        // Save As… asks even so, and the list's file is the new one from then on.
        auto saveAs = answerFileDialog(second);
        QVERIFY(fromDateiMenu(*window, "actionSaveAs"));
        QVERIFY(saveAs->answered());
        QCOMPARE(linesIn(second), 4);
        QVERIFY(window->windowTitle().startsWith(QStringLiteral("menu-as.ll[*] - ")));

        // Open… asks for a list and loads it.
        click(*window, "ButtonClearList");
        QCOMPARE(elementList(*window)->count(), 0);
        auto open = answerFileDialog(first, &filter);
        QVERIFY(fromDateiMenu(*window, "actionOpen"));
        QVERIFY(open->answered());
        QCOMPARE(filter, QStringLiteral("Laser List (*.ll);;All files (*.*)"));
        QCOMPARE(elementList(*window)->count(), 4);
        QVERIFY(window->windowTitle().startsWith(QStringLiteral("menu.ll[*] - ")));

        // Export animation… offers the list's name, as a GIF.
        QString offered;
        auto exportDialog = std::make_unique<ModalAnswer>([&](QWidget *modal) {
            auto *dialog = qobject_cast<QFileDialog *>(modal);
            filter = dialog->nameFilters().join(QStringLiteral(";;"));
            offered = dialog->selectedFiles().value(0);
            dialog->reject();
        }, ModalAnswer::FileDialog);
        QVERIFY(fromDateiMenu(*window, "actionExportAnimation"));
        QVERIFY(exportDialog->answered());
        QCOMPARE(filter, QStringLiteral("GIF animation (*.gif)"));
        QCOMPARE(QFileInfo(offered).fileName(), QStringLiteral("menu.gif"));
        // A list without a file offers no name; the dialog opens where the
        // last file was chosen, as every file dialog does (here in a run
        // before this one).
        click(*window, "ButtonClearList");
        typeInto(*window, "EditCount", "1");
        click(*window, "ButtonNew");
        QTemporaryDir before;
        KeepDialogFolder(before.filePath("earlier.ll"));
        QString folder;
        exportDialog = std::make_unique<ModalAnswer>([&](QWidget *modal) {
            auto *dialog = qobject_cast<QFileDialog *>(modal);
            folder = dialog->directory().absolutePath();
            offered = dialog->selectedFiles().value(0);
            dialog->reject();
        }, ModalAnswer::FileDialog);
        QVERIFY(fromDateiMenu(*window, "actionExportAnimation"));
        QVERIFY(exportDialog->answered());
        QCOMPARE(folder, QDir(before.path()).absolutePath());
        QVERIFY2(QFileInfo(offered).fileName().isEmpty() || QFileInfo(offered).isDir(), qPrintable(offered));
        // Beenden asks about the unsaved new row; Discard lets it go.
        BoxRecorder boxes(window.get(), QMessageBox::Discard);

        QVERIFY(fromDateiMenu(*window, "actionBeenden"));
        QVERIFY(!window->isVisible());
    }

    // A plain show: each row one frame as long as its hold, the pixels the
    // preview's, the whole as long as the pass to the hundredth. Repeat
    // loops the animation, Single plays it once.
    void plainShowWithHolds_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("loopCount");
        QTest::addRow("Repeat") << "RadioRepeat" << -1;
        QTest::addRow("Single") << "RadioSingle" << 0;
    }
    void plainShowWithHolds()
    {
        QFETCH(QString, mode);
        QFETCH(int, loopCount);
        auto window = openWindow();
        QVERIFY(window);
        makeRows(*window, {1, 3, 2, 1});
        typeInto(*window, "EditFPS", "30");
        click(*window, mode.toLatin1().constData());
        const QString path = m_dir.filePath(QStringLiteral("plain-%1.gif").arg(mode));
        // 7 steps at 30 FPS: 233.3 ms.
        QCOMPARE(exportTo(*window, path),
                 QStringLiteral("Exported 4 frames (0:00.230) to %1").arg(QFileInfo(path).fileName()));
        const ReadGif gif = readGif(path);
        QCOMPARE(gif.delaysMs, (std::vector<int>{30, 100, 70, 30}));
        QCOMPARE(gif.loopCount, loopCount);
        const std::vector<QImage> previews = previewsOfRows(*window);
        QCOMPARE(previews[0].size(), QSize(800, 8));
        for (int frame = 0; frame < 4; ++frame)
            QCOMPARE(rowOf(gif.frames[static_cast<std::size_t>(frame)], previews), frame);
        // No temporary file is left beside it.
        QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("plain-%1*").arg(mode)}, QDir::Files),
                 QStringList{QFileInfo(path).fileName()});
    }

    // What cannot be exported says why, and asks for no file.
    void nothingToExport_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("fps");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addRow("an empty list") << 0 << "30" << "Export animation"
                                       << "The list is empty: there is nothing to export.";
        QTest::addRow("no FPS") << 2 << "" << "info" << "Please set a number to FPS field!";
        QTest::addRow("unpaced") << 2 << "5000" << "Export animation"
                                 << "No row of this show lasts a hundredth of a second: there is nothing to export.";
    }
    void nothingToExport()
    {
        QFETCH(int, rows);
        QFETCH(QString, fps);
        QFETCH(QString, title);
        QFETCH(QString, text);
        auto window = openWindow();
        QVERIFY(window);
        if (rows > 0) {
            typeInto(*window, "EditCount", QString::number(rows));
            click(*window, "ButtonNew");
        }
        typeInto(*window, "EditFPS", fps);
        BoxRecorder boxes(window.get());
        auto noDialog = answerFileDialog(m_dir.filePath("never.gif"));
        QVERIFY(fromDateiMenu(*window, "actionExportAnimation"));
        QTRY_COMPARE(boxes.boxes.size(), std::size_t(1));
        QCOMPARE(boxes.boxes[0].title, title);
        QCOMPARE(boxes.boxes[0].text, text);
        QVERIFY(!noDialog->answered());
        QVERIFY(!QFile::exists(m_dir.filePath("never.gif")));
    }

    // Cancel while the file is written: no file, and none half-written
    // beside it; a file that was there stays as it was. Meanwhile the
    // window stays live: Esc stops the show that runs.
    void cancelLeavesNoFile_data()
    {
        QTest::addColumn<bool>("existed");
        QTest::addRow("new file") << false;
        QTest::addRow("over a file") << true;
    }
    void cancelLeavesNoFile()
    {
        QFETCH(bool, existed);
        QTemporaryDir dir;
        // 20,000 rows of random lines: long enough to write that Cancel
        // comes while it runs.
        const QString list = dir.filePath("big.ll");
        {
            std::mt19937 random(3);
            QByteArray text;
            for (int row = 0; row < 20'000; ++row) {
                text += "Row" + QByteArray::number(row);
                for (int cell = 0; cell < 100; ++cell)
                    text += random() % 2 ? ";1" : ";0";
                text += "\r\n";
            }
            QFile file(list);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(text);
        }
        const QString path = dir.filePath("big.gif");
        if (existed) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("before");
        }
        auto window = openWindow();
        QVERIFY(window);
        window->Start(list);
        QCOMPARE(elementList(*window)->count(), 20'000);
        LongWork::Of(window.get())->SetDialogDelay(0);
        typeInto(*window, "EditFPS", "30");
        click(*window, "ButtonShowList");
        QCOMPARE(widget<QAbstractButton>(*window, "ButtonShowList")->text(), QStringLiteral("STOP!"));

        bool exportEnabled = true, showStopped = false;
        QString label;
        int value = -1, maximum = -1;
        QTimer watch;
        watch.setInterval(5);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto *progress = window->findChild<QProgressDialog *>(QStringLiteral("WorkProgress"));
            if (!progress || !progress->isVisible() || progress->maximum() == 0)
                return;   // (a range of 0 is a bar that does not know the length yet)
            watch.stop();
            label = progress->labelText();
            exportEnabled = window->findChild<QAction *>("actionExportAnimation")->isEnabled();
            // Esc, wherever the keyboard is: in the window, or in the dialog.
            QTest::keyClick(QApplication::activeWindow() ? QApplication::activeWindow() : window.get(),
                            Qt::Key_Escape);
            showStopped = widget<QAbstractButton>(*window, "ButtonShowList")->text() == QStringLiteral("Show List");
            auto *bar = progress->findChild<QProgressBar *>();
            value = bar->value();
            maximum = bar->maximum();
            auto *cancel = progress->findChild<QPushButton *>();
            QVERIFY(cancel && cancel->text() == QStringLiteral("Cancel"));
            QTest::mouseClick(cancel, Qt::LeftButton);
        });
        watch.start();
        BoxRecorder boxes(window.get());   // "Yes" to replacing the file there
        QCOMPARE(exportTo(*window, path), QStringLiteral("Export canceled: big.gif was not written"));
        QCOMPARE(label, QStringLiteral("Exporting animation to big.gif…"));
        QVERIFY2(value >= 0 && value < maximum, qPrintable(QStringLiteral("%1 of %2").arg(value).arg(maximum)));
        QVERIFY(!exportEnabled);
        QVERIFY(showStopped);
        QVERIFY(window->findChild<QAction *>("actionExportAnimation")->isEnabled());
        QStringList expected{QStringLiteral("big.ll")};
        if (existed)
            expected.prepend(QStringLiteral("big.gif"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
        if (existed) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("before"));
        }
        QVERIFY(!window->findChild<QProgressDialog *>(QStringLiteral("WorkProgress")));
    }

    // "Export ILDA…" from the Datei menu: the rate asked, one pass of the
    // show's rows at their holds (1, 2 and 1 steps at 10 FPS: 3, 6 and 3
    // frames at 30), the file whole under the name chosen.
    void ildaFromTheMenu()
    {
        QTemporaryDir dir;
        auto window = openWindow();
        QVERIFY(window);
        makeRows(*window, {1, 2, 1});
        typeInto(*window, "EditFPS", "10");
        auto rate = std::make_unique<ModalAnswer>([](QWidget *modal) {
            typeInto(*modal, "EditIldaFps", QStringLiteral("30"));
            modal->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        });
        const QString path = dir.filePath("show.ild");
        auto file = answerFileDialog(path);
        QVERIFY(fromDateiMenu(*window, "actionExportIlda"));
        QVERIFY(rate->answered());
        QVERIFY(file->answered());
        QTRY_COMPARE(status(*window), QStringLiteral("Exported 12 frames at 30 FPS (0:00.400) to show.ild"));
        QFile ilda(path);
        QVERIFY(ilda.open(QIODevice::ReadOnly));
        QCOMPARE(ilda.size(), qint64(12) * (32 + 100 * 8) + 32);   // 12 frames of 100 points, the closing header
    }

#ifdef LUMIPLEX_VIDEO
    // "Export video…" from the Datei menu: a show to a song written with
    // its sound, the video as long as one pass.
    void videoFromTheMenu()
    {
        QTemporaryDir dir;
        const QString song = dir.filePath("click.wav");
        QString error;
        QVERIFY(SaveAudioFile(song, *MakeClickTrack(120, 3).audio, &error));
        auto window = openWindow();
        QVERIFY(window);
        {
            auto answer = answerFileDialog(song);
            click(*window, "ButtonMusic");
            QVERIFY(answer->answered());
        }
        makeRows(*window, {1, 1, 1, 1, 1});
        typeInto(*window, "EditFPS", "10");
        auto size = std::make_unique<ModalAnswer>([](QWidget *modal) {
            modal->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        });
        const QString path = dir.filePath("show.mp4");
        auto file = answerFileDialog(path);
        QVERIFY(fromDateiMenu(*window, "actionExportVideo"));
        QVERIFY(size->answered());
        QVERIFY(file->answered());
        QTRY_VERIFY(status(*window).startsWith(QStringLiteral("Exported 5 frames")));
        const Probe p = probe(path);
        QCOMPARE(p.frames, 5);
        QCOMPARE(p.streams, 2);   // the picture and the song
    }
#endif

    // A show to a song: the animation starts where the show starts (the
    // point clicked in the waveform), each frame lasts as long as the show
    // plays its row (on the beat marks, or at the FPS, the offset applied),
    // and it ends where the show does. Compared with the same show played
    // on simulated time.
    void showToMusic_data()
    {
        QTest::addColumn<bool>("beats");
        QTest::addColumn<QString>("fps");
        QTest::addColumn<QString>("offset");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<QString>("perBeat");
        // Frames 200 ms early: the first mark after the start is due at
        // once and its row is cut short; the last row ends with the song.
        QTest::addRow("on beats") << true << "" << "200" << qint64(1'100'000) << "1";
        // Each beat split in three, and one step every two beats.
        QTest::addRow("3 steps per beat") << true << "" << "0" << qint64(600'000) << "3";
        QTest::addRow("½ step per beat") << true << "" << "0" << qint64(100'000) << "½";
        // Frames later than the sound: the show waits for its first step.
        QTest::addRow("at 7 FPS") << false << "7" << "-50" << qint64(300'000) << "1";
    }
    void showToMusic()
    {
        QFETCH(bool, beats);
        QFETCH(QString, fps);
        QFETCH(QString, offset);
        QFETCH(qint64, start);
        QFETCH(QString, perBeat);
        QTemporaryDir dir;
        const ClickTrack track = MakeClickTrack(120, 4);
        const QString song = dir.filePath("click.wav");
        QString error;
        QVERIFY(SaveAudioFile(song, *track.audio, &error));

        auto window = openWindow();
        QVERIFY(window);
        ManualClocks clocks;   // the song "plays" on simulated time
        window->SetShowClocks(&clocks);
        auto *view = widget<MusicWaveView>(*window, "MusicView");
        {
            auto answer = answerFileDialog(song);
            click(*window, "ButtonMusic");
            QVERIFY(answer->answered());
            QVERIFY(QTest::qWaitFor([&] { return !view->Beats().empty(); }, 30000));
        }
        makeRows(*window, {1, 2, 1, 3});
        click(*window, beats ? "RadioStepBeats" : "RadioStepFPS");
        auto *perBeatChoice = widget<QComboBox>(*window, "ComboStepsPerBeat");
        perBeatChoice->setCurrentIndex(perBeatChoice->findText(perBeat));
        QCOMPARE(perBeatChoice->currentText(), perBeat);
        typeInto(*window, "EditFPS", fps);
        typeInto(*window, "EditOffset", offset);
        click(*window, "RadioSingle");
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(view->XOf(start) + 1, view->height() / 2));
        QVERIFY(std::abs(view->Start() - start) < 20'000);

        const QString path = dir.filePath("song.gif");
        const QString exported = exportTo(*window, path);
        QVERIFY2(exported.startsWith(QStringLiteral("Exported ")), qPrintable(exported));
        const ReadGif gif = readGif(path);

        // The same show, played: when each row goes out, and when it ends.
        click(*window, "ButtonBlackout");   // "Current:" reads "none" until a row plays
        auto *current = widget<QLabel>(*window, "LabelCurrent");
        auto *showButton = widget<QAbstractButton>(*window, "ButtonShowList");
        click(*window, "ButtonShowList");
        QCOMPARE(showButton->text(), QStringLiteral("STOP!"));
        ManualClock &clock = clocks.Latest();
        const std::int64_t songEnd = track.audio->DurationUs() + offset.toLongLong() * 1000;
        QStringList played;
        std::vector<std::int64_t> times;
        auto note = [&](std::int64_t now) {
            if (current->text() != QStringLiteral("none") && (played.isEmpty() || played.last() != current->text())) {
                played << current->text();
                times.push_back(now);
            }
        };
        note(clock.NowUs());
        std::int64_t end = -1;
        while (end < 0) {
            const bool step = clock.Armed() && clock.WakeUs() < songEnd;
            const std::int64_t next = step ? clock.WakeUs() : songEnd;
            clock.Run(next - clock.NowUs());
            if (!step && showButton->text() == QStringLiteral("STOP!"))
                clock.EndSong();
            if (showButton->text() != QStringLiteral("STOP!"))
                end = next;
            else
                note(next);
        }
        QVERIFY(played.size() >= 3);
        times.push_back(end);

        // Frame by frame: the rows the show played, each as long as it
        // played, rounded where it starts and ends; the whole to the hundredth.
        const std::vector<QImage> previews = previewsOfRows(*window);
        QCOMPARE(gif.frames.size(), std::size_t(played.size()));
        std::int64_t total = 0;
        for (int i = 0; i < played.size(); ++i) {
            QCOMPARE(QStringLiteral("Element%1").arg(rowOf(gif.frames[static_cast<std::size_t>(i)], previews)),
                     played[i]);
            const std::int64_t delay = hundredths(times[static_cast<std::size_t>(i) + 1] - times[0])
                - hundredths(times[static_cast<std::size_t>(i)] - times[0]);
            QCOMPARE(gif.delaysMs[static_cast<std::size_t>(i)], int(delay * 10));
            total += gif.delaysMs[static_cast<std::size_t>(i)];
        }
        QCOMPARE(total, hundredths(end - times[0]) * 10);
        QVERIFY2(exported == QStringLiteral("Exported %1 frames (%2) to song.gif")
                                 .arg(played.size())
                                 .arg(FormatDuration(total * 1000)),
                 qPrintable(exported));
    }

    // On beats with no marks after the start there is nothing to export.
    void noMarksAfterTheStart()
    {
        QTemporaryDir dir;
        const ClickTrack track = MakeClickTrack(120, 2);
        const QString song = dir.filePath("click.wav");
        QString error;
        QVERIFY(SaveAudioFile(song, *track.audio, &error));
        auto window = openWindow();
        QVERIFY(window);
        auto *view = widget<MusicWaveView>(*window, "MusicView");
        {
            auto answer = answerFileDialog(song);
            click(*window, "ButtonMusic");
            QVERIFY(answer->answered());
            QVERIFY(QTest::qWaitFor([&] { return !view->Beats().empty(); }, 30000));
        }
        click(*window, "ButtonClearBeats");
        makeRows(*window, {1, 1});
        click(*window, "RadioStepBeats");
        BoxRecorder boxes(window.get());
        QVERIFY(fromDateiMenu(*window, "actionExportAnimation"));
        QTRY_COMPARE(boxes.boxes.size(), std::size_t(1));
        QCOMPARE(boxes.boxes[0].text,
                 QStringLiteral("The song has no beat marks after the start: detect or tap them first."));
    }
};

QTEST_MAIN(TestExport)
#include "tst_export.moc"
