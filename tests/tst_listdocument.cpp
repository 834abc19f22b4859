// The list as a document, through the real window: Save to its file and the
// title, what the status bar says, Recent lists, files opened at start or
// dropped, and unsaved work kept against a crash of the real program,
// killed outright in a child process.

#include "ListSupport.h"
#include "SongSupport.h"

#include "elements/LaserListFile.h"
#include "document/RecoveryStore.h"

#include <QDir>
#include <QDropEvent>
#include <QImageWriter>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>

using namespace lumiplex_test;

static QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

static void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

static QByteArray listText(const QStringList &names)
{
    QByteArray text;
    for (const QString &name : names) {
        LinePattern cells{};
        cells[0] = 1;
        AppendLaserListLine(text, name, cells);
    }
    return text;
}

static QString status(QMainWindow &window)
{
    return window.statusBar()->currentMessage();
}

// The title as the desktop shows it, with Qt's modified mark put in.
static QString shownTitle(QWidget &window)
{
    QString title = window.windowTitle();
    title.replace(QStringLiteral("[*]"), window.isWindowModified() ? QStringLiteral("*") : QString());
    return title;
}

// Keys pressed in the window, active again as the desktop makes it when a
// dialog closes.
static void pressKeys(QWidget &window, QKeySequence keys)
{
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTest::keySequence(&window, keys);
}

// An image `rows` pixels high, 100 wide: row y has its first y % 100 + 1 pixels
// black, the rest white. The list file text the same rows make.
static QByteArray makeImage(const QString &path, int rows)
{
    QImage image(100, rows, QImage::Format_RGB32);
    image.fill(Qt::white);
    QByteArray text;
    for (int y = 0; y < rows; ++y) {
        LinePattern cells{};
        for (int x = 0; x <= y % 100; ++x) {
            image.setPixel(x, y, qRgb(0, 0, 0));
            cells[x] = 1;
        }
        AppendLaserListLine(text, QStringLiteral("Row%1").arg(y), cells);
    }
    image.save(path);
    return text;
}

// Answers the message boxes as they come, each with the next button named,
// and keeps their texts.
class BoxScript : public QObject
{
public:
    explicit BoxScript(QStringList buttons) : m_buttons(std::move(buttons))
    {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || box->property("lumiplex_scripted").toBool() || m_buttons.isEmpty())
                return;
            box->setProperty("lumiplex_scripted", true);
            texts << box->text();
            const QString wanted = m_buttons.takeFirst();
            for (QAbstractButton *b : box->buttons()) {
                if (b->text().remove(u'&') == wanted) {
                    b->click();
                    return;
                }
            }
            box->buttons().first()->click();
        });
        m_timer.start();
    }
    QStringList texts;

private:
    QStringList m_buttons;
    QTimer m_timer;
};

class ListDocumentTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_window = openWindow();
        QVERIFY(m_window);
    }
    void cleanup() { m_window.reset(); }

    // Save list names the file; from then on Ctrl+S writes there without a
    // dialog, and the title tells the file and whether it has changes.
    void saveGoesToItsFile()
    {
        MainApp &window = *m_window;
        QCOMPARE(shownTitle(window), QStringLiteral("Lumiplex v0.2"));
        typeInto(window, "EditCount", "2");
        click(window, "ButtonNew");
        QCOMPARE(shownTitle(window), QStringLiteral("Lumiplex v0.2"));   // no file: as it always was

        const QString path = m_dir.filePath("show.ll");
        auto dialog = answerFileDialog(path);
        pressKeys(window, QKeySequence(Qt::CTRL | Qt::Key_S));   // no file yet: asks where
        QVERIFY(dialog->answered());
        QCOMPARE(readFile(path).count("\r\n"), 2);
        QCOMPARE(shownTitle(window), QStringLiteral("show.ll - Lumiplex v0.2"));

        typeInto(window, "EditCount", "1");
        click(window, "ButtonNew");
        QCOMPARE(shownTitle(window), QStringLiteral("show.ll* - Lumiplex v0.2"));
        {
            BoxRecorder boxes(&window);
            auto noDialog = std::make_unique<ModalAnswer>([](QWidget *modal) { static_cast<QDialog *>(modal)->reject(); });
            pressKeys(window, QKeySequence(Qt::CTRL | Qt::Key_S));
            QTest::qWait(50);
            QVERIFY(!noDialog->answered());
            noDialog.reset();
            QVERIFY(boxes.boxes.empty());
            QCOMPARE(rowNames(window).size(), 3);
            QCOMPARE(readFile(path).count("\r\n"), 3);
            QCOMPARE(status(window), QStringLiteral("Saved 3 elements to show.ll"));
        }
        QCOMPARE(shownTitle(window), QStringLiteral("show.ll - Lumiplex v0.2"));

        // Save As (and the button) ask, and the list then belongs to the new file.
        const QString other = m_dir.filePath("other.ll");
        auto saveAs = answerFileDialog(other);
        pressKeys(window, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
        QVERIFY(saveAs->answered());
        QCOMPARE(readFile(other), readFile(path));
        QCOMPARE(shownTitle(window), QStringLiteral("other.ll - Lumiplex v0.2"));
        auto button = answerFileDialog(QString());   // cancelled: nothing changes
        click(window, "ButtonSaveList");
        QVERIFY(button->answered());
        QCOMPARE(shownTitle(window), QStringLiteral("other.ll - Lumiplex v0.2"));

        // The unsaved-changes question's Save goes to the file too.
        click(window, "ButtonDelete");
        click(window, "ButtonNew");
        QCOMPARE(shownTitle(window), QStringLiteral("other.ll* - Lumiplex v0.2"));
        const int rows = rowNames(window).size();
        auto save = answerUnsaved(QMessageBox::Save);
        click(window, "ButtonClearList");
        QVERIFY(save->answered());
        QCOMPARE(readFile(other).count("\r\n"), rows);
        QCOMPARE(shownTitle(window), QStringLiteral("Lumiplex v0.2"));   // Clear list: no file
    }

    // Load list gives the list its file; Load Image and Clear list take it away.
    void theListsFile()
    {
        MainApp &window = *m_window;
        const QString path = m_dir.filePath("three.ll");
        writeFile(path, listText({"a", "b", "c"}));
        auto open = answerFileDialog(path);
        click(window, "ButtonLoadList");
        QVERIFY(open->answered());
        QCOMPARE(shownTitle(window), QStringLiteral("three.ll - Lumiplex v0.2"));
        QCOMPARE(status(window), QStringLiteral("Loaded 3 elements from three.ll"));

        const QString image = m_dir.filePath("wave.png");
        makeImage(image, 5);
        auto openImage = answerFileDialog(image);
        click(window, "ButtonLoadImage");
        QVERIFY(openImage->answered());
        QCOMPARE(status(window), QStringLiteral("Made 5 elements from wave.png"));
        QCOMPARE(shownTitle(window), QStringLiteral("Lumiplex v0.2"));
        // Unsaved, and no file to save to: Ctrl+S asks where.
        auto saveAsked = answerFileDialog(QString());
        pressKeys(window, QKeySequence(Qt::CTRL | Qt::Key_S));
        QVERIFY(saveAsked->answered());
    }

    // Each action that changes the list says what it did, replacing what
    // was there; a failed load says where in the file it failed.
    void statusSaysWhatHappened()
    {
        MainApp &window = *m_window;
        typeInto(window, "EditCount", "4");
        click(window, "ButtonNew");
        QCOMPARE(status(window), QStringLiteral("Added 4 elements"));
        clickRow(window, 0);
        clickRow(window, 2, Qt::ShiftModifier);
        click(window, "ButtonDelete");
        QCOMPARE(status(window), QStringLiteral("Deleted 3 elements"));
        BoxRecorder boxes(&window);
        click(window, "ButtonClearList");
        QCOMPARE(status(window), QStringLiteral("Cleared 1 element"));

        const QString bad = m_dir.filePath("bad.ll");
        writeFile(bad, listText({"a", "b"}) + "c;0;1;0;7" + QByteArray(";0").repeated(96) + "\r\n");
        auto open = answerFileDialog(bad);
        click(window, "ButtonLoadList");
        QVERIFY(open->answered());
        QCOMPARE(boxes.boxes.back().title, QStringLiteral("Read error!"));
        QCOMPARE(boxes.boxes.back().text,
                 QStringLiteral("This file seems to be currupted!\r\nThe data is not correct!"));
        QCOMPARE(status(window), QStringLiteral("bad.ll, line 3, column 9: a value is not 0 or 1"));
    }

    // The last lists used, newest first, kept between runs; one gone is
    // taken off with a word in the status bar.
    void recentLists()
    {
        MainApp &window = *m_window;
        auto *menu = window.findChild<QMenu *>("menuRecentLists");
        QVERIFY(menu);
        QCOMPARE(menu->title(), QStringLiteral("Recent lists"));
        QVERIFY(!menu->isEnabled());   // none yet
        QVERIFY(window.findChild<QMenu *>("menuDatei")->actions().contains(menu->menuAction()));

        QStringList paths;   // as the menu shows them: in the system's own spelling
        for (const char *name : {"one.ll", "two.ll", "three.ll"}) {
            paths << QDir::toNativeSeparators(m_dir.filePath(name));
            writeFile(paths.last(), listText({name}));
            auto open = answerFileDialog(paths.last());
            click(window, "ButtonLoadList");
            QVERIFY(open->answered());
        }
        auto entries = [menu] {
            emit menu->aboutToShow();
            QStringList texts;
            for (QAction *action : menu->actions())
                texts << action->text();
            return texts;
        };
        QCOMPARE(entries(), (QStringList{"&1 " + paths[2], "&2 " + paths[1], "&3 " + paths[0]}));

        menu->actions().at(2)->trigger();   // one.ll again
        QCOMPARE(rowNames(window), QStringList{"one.ll"});
        QCOMPARE(shownTitle(window), QStringLiteral("one.ll - Lumiplex v0.2"));
        QCOMPARE(entries().first(), "&1 " + paths[0]);

        QVERIFY(QFile::remove(paths[1]));
        QCOMPARE(entries(), (QStringList{"&1 " + paths[0], "&2 " + paths[2]}));
        QCOMPARE(status(window), "Taken off Recent lists, no longer there: " + paths[1]);

        // The next run has them, and the window's size.
        // (Wine's offscreen fonts are wider than a desktop's: there the form
        // needs more than 900 pixels, and the window is as wide as it needs.)
        window.resize(900, 650);
        const QSize kept = window.size();
        QCOMPARE(kept.height(), 650);
        m_window.reset();
        MainApp next;
        auto *nextMenu = next.findChild<QMenu *>("menuRecentLists");
        QCOMPARE(nextMenu->actions().size(), 2);
        QCOMPARE(nextMenu->actions().first()->text(), "&1 " + paths[0]);
        QCOMPARE(next.size(), kept);
    }

    // A list or an image dropped onto the window opens, after the question
    // about unsaved work.
    void dropAFile()
    {
        MainApp &window = *m_window;
        const QString path = m_dir.filePath("dropped.ll");
        writeFile(path, listText({"x", "y"}));
        auto drop = [&window](const QString &file) {
            QMimeData data;
            data.setUrls({QUrl::fromLocalFile(file)});
            const QPoint at = window.rect().center();
            QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&window, &enter);
            if (!enter.isAccepted())
                return false;
            QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&window, &dropped);
            return dropped.isAccepted();
        };
        QVERIFY(drop(path));
        QTRY_COMPARE(rowNames(window), (QStringList{"x", "y"}));
        QCOMPARE(shownTitle(window), QStringLiteral("dropped.ll - Lumiplex v0.2"));

        click(window, "ButtonNew");
        const QString image = m_dir.filePath("wave.png");
        makeImage(image, 3);
        bool asked = false;
        auto cancel = answerUnsaved(QMessageBox::Cancel, &asked);
        QVERIFY(drop(image));
        QTRY_VERIFY(cancel->answered());
        QVERIFY(asked);
        QCOMPARE(rowNames(window).size(), 3);   // kept
        auto discard = answerUnsaved(QMessageBox::Discard);
        QVERIFY(drop(image));
        QTRY_COMPARE(rowNames(window), (QStringList{"Row0", "Row1", "Row2"}));
    }

    // A dropped file is opened for what it is, by its name where that says
    // (a list, an image, a song), by what it holds where not; anything else
    // is refused with a message. A song joins the list, which stays.
    void dropsOpenWhatTheyAre_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("holds");    // list, image, song, text
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("song");      // the music label's start
        QTest::addColumn<QStringList>("boxes");
        const QString unsaved = QStringLiteral("Lumiplex/The list has unsaved changes.");
        const QStringList kept{"Element0"};
        QTest::newRow("a list") << "show.ll" << "list" << QStringList{"x", "y"} << "none" << QStringList{unsaved};
        QTest::newRow("an image") << "wave.png" << "image" << QStringList{"Row0", "Row1"} << "none"
                                  << QStringList{unsaved};
        QTest::newRow("a song") << "beat.wav" << "song" << kept << "beat.wav (" << QStringList{};
        QTest::newRow("a list named otherwise") << "show.txt" << "list" << QStringList{"x", "y"} << "none"
                                                << QStringList{unsaved};
        QTest::newRow("an image named otherwise") << "picture.dat" << "image" << QStringList{"Row0", "Row1"} << "none"
                                                  << QStringList{unsaved};
        QTest::newRow("a song without a suffix") << "track" << "song" << kept << "track (" << QStringList{};
        QTest::newRow("something else") << "notes.txt" << "text" << kept << "none"
                                        << QStringList{"Opening file failed!/notes.txt is not a laser list, an image or a song."};
    }
    void dropsOpenWhatTheyAre()
    {
        QFETCH(QString, file);
        QFETCH(QString, holds);
        QFETCH(QStringList, rows);
        QFETCH(QString, song);
        QFETCH(QStringList, boxes);
        MainApp &window = *m_window;
        click(window, "ButtonNew");                    // unsaved work
        const QString path = m_dir.filePath(file);
        if (holds == "list") {
            writeFile(path, listText({"x", "y"}));
        } else if (holds == "image") {
            QImage image(100, 2, QImage::Format_RGB32);
            image.fill(Qt::white);
            QImageWriter writer(path, "png");
            QVERIFY(writer.write(image));
        } else if (holds == "song") {
            QString error;
            QVERIFY2(SaveAudioFile(path, *MakeClickTrack(120, 1.0).audio, &error), qPrintable(error));
        } else {
            writeFile(path, "shopping; milk, eggs\n");
        }
        BoxRecorder recorder(&window);                 // Discard
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        const QPoint at = window.rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &dropped);
        QVERIFY(dropped.isAccepted());
        auto *label = widget<QLabel>(window, "LabelMusic");
        QTRY_VERIFY(rowNames(window) == rows && label->text().startsWith(song)
                    && int(recorder.boxes.size()) == boxes.size());
        QTest::qWait(50);
        QStringList seen;
        for (const SeenBox &b : recorder.boxes)
            seen << b.title + "/" + b.text;
        QCOMPARE(seen, boxes);
        QCOMPARE(rowNames(window), rows);
    }

    // A folder dropped is refused at once, without the question about
    // unsaved work (nothing would be opened); of several files dropped the
    // first list or picture opens and the status bar says that one file is
    // opened at a time.
    void dropsAFolderOrSeveral_data()
    {
        QTest::addColumn<QStringList>("files");   // each "name:holds" (list, image, song, text, folder)
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QString>("said");         // how the status bar ends; empty: not checked
        const QString unsaved = QStringLiteral("Lumiplex/The list has unsaved changes.");
        const auto folderBox = [](const QString &name) {
            return QStringLiteral("Opening file failed!/%1 is a folder, and a folder cannot be opened.\r\n"
                                  "Open a laser list, an image or a song from it.").arg(name);
        };
        const QStringList kept{"Element0"};
        QTest::newRow("a folder") << QStringList{"shows:folder"} << kept << QStringList{folderBox("shows")} << "";
        QTest::newRow("a folder named as a list")
            << QStringList{"old.ll:folder"} << kept << QStringList{folderBox("old.ll")} << "";
        QTest::newRow("a list and a picture")
            << QStringList{"show.ll:list", "wave.png:image"} << QStringList{"x", "y"} << QStringList{unsaved}
            << "Loaded 2 elements from show.ll; one file is opened at a time: show.ll of the 2 dropped";
        QTest::newRow("a song and a text before a list")
            << QStringList{"beat.wav:song", "notes.txt:text", "show.ll:list"} << QStringList{"x", "y"}
            << QStringList{unsaved} << "; one file is opened at a time: show.ll of the 3 dropped";
        QTest::newRow("a folder before a picture")
            << QStringList{"shows:folder", "wave.png:image"} << QStringList{"Row0", "Row1"} << QStringList{unsaved}
            << "; one file is opened at a time: wave.png of the 2 dropped";
        QTest::newRow("neither list nor picture")
            << QStringList{"shows:folder", "notes.txt:text"} << kept << QStringList{folderBox("shows")}
            << "One file is opened at a time: shows of the 2 dropped";
    }
    void dropsAFolderOrSeveral()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, boxes);
        QFETCH(QString, said);
        MainApp &window = *m_window;
        click(window, "ButtonNew");                    // unsaved work
        window.statusBar()->clearMessage();
        QList<QUrl> urls;
        for (const QString &entry : files) {
            const QString name = entry.section(u':', 0, 0), holds = entry.section(u':', 1);
            const QString path = m_dir.filePath(name);
            if (holds == "folder") {
                QVERIFY(QDir().mkpath(path));
            } else if (holds == "list") {
                writeFile(path, listText({"x", "y"}));
            } else if (holds == "image") {
                makeImage(path, 2);
            } else if (holds == "song") {
                QString error;
                QVERIFY2(SaveAudioFile(path, *MakeClickTrack(120, 1.0).audio, &error), qPrintable(error));
            } else {
                writeFile(path, "shopping; milk, eggs\n");
            }
            // A folder as file managers give it, with the separator at its end.
            urls << QUrl::fromLocalFile(holds == "folder" ? path + u'/' : path);
        }
        BoxRecorder recorder(&window);                 // Discard
        QMimeData data;
        data.setUrls(urls);
        const QPoint at = window.rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &dropped);
        QVERIFY(dropped.isAccepted());
        QTRY_VERIFY(rowNames(window) == rows && int(recorder.boxes.size()) == boxes.size());
        QTest::qWait(50);
        QStringList seen;
        for (const SeenBox &b : recorder.boxes)
            seen << b.title + "/" + b.text;
        QCOMPARE(seen, boxes);
        QCOMPARE(rowNames(window), rows);
        QCOMPARE(widget<QLabel>(window, "LabelMusic")->text(), QStringLiteral("none"));   // no song taken
        if (!said.isEmpty())
            QVERIFY2(status(window).endsWith(said), qPrintable(status(window)));
    }

    // A file given at start opens as if chosen in its dialog.
    void fileAtStart_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("box");
        QTest::newRow("a list") << "show.ll" << QStringList{"a", "b"} << "show.ll - Lumiplex v0.2" << "";
        QTest::newRow("an image") << "wave.png" << QStringList{"Row0", "Row1"} << "Lumiplex v0.2" << "";
        QTest::newRow("no such file") << "gone.ll" << QStringList{} << "Lumiplex v0.2"
                                      << "Opening file failed!/Could not open file!";
        QTest::newRow("not a list") << "notes.txt" << QStringList{} << "Lumiplex v0.2"
                                    << "Opening file failed!/notes.txt is not a laser list, an image or a song.";
        QTest::newRow("a broken list") << "broken.ll" << QStringList{} << "Lumiplex v0.2"
                                       << "Read error!/This file seems to be currupted!\r\nUnknown error!";
        QTest::newRow("a folder") << "shows" << QStringList{} << "Lumiplex v0.2"
                                  << "Opening file failed!/shows is a folder, and a folder cannot be opened.\r\n"
                                     "Open a laser list, an image or a song from it.";
    }
    void fileAtStart()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, rows);
        QFETCH(QString, title);
        QFETCH(QString, box);
        writeFile(m_dir.filePath("show.ll"), listText({"a", "b"}));
        makeImage(m_dir.filePath("wave.png"), 2);
        writeFile(m_dir.filePath("notes.txt"), "shopping\n");
        writeFile(m_dir.filePath("broken.ll"), "shopping\n");
        QVERIFY(QDir(m_dir.path()).mkpath("shows"));
        MainApp &window = *m_window;
        BoxRecorder boxes(&window);
        window.Start(m_dir.filePath(file));
        QCOMPARE(rowNames(window), rows);
        QCOMPARE(shownTitle(window), title);
        QStringList seen;
        for (const SeenBox &b : boxes.boxes)
            seen << b.title + "/" + b.text;
        QCOMPARE(seen, box.isEmpty() ? QStringList{} : QStringList{box});
    }

    // "Current:" names the highlighted row again when a show ends.
    void currentAfterAShow()
    {
        MainApp &window = *m_window;
        typeInto(window, "EditCount", "3");
        click(window, "ButtonNew");
        clickRow(window, 1);
        click(window, "RadioSingle");
        typeInto(window, "EditFPS", "100");
        click(window, "ButtonShowList");
        auto *current = widget<QLabel>(window, "LabelCurrent");
        QTRY_COMPARE_WITH_TIMEOUT(widget<QAbstractButton>(window, "ButtonShowList")->text(),
                                  QStringLiteral("Show List"), 2000);
        QCOMPARE(current->text(), QStringLiteral("Element1"));
        click(window, "RadioRepeat");
        click(window, "ButtonShowList");
        QTRY_COMPARE_WITH_TIMEOUT(current->text(), QStringLiteral("Element2"), 1000);
        click(window, "ButtonShowList");   // STOP!
        QCOMPARE(current->text(), QStringLiteral("Element1"));
    }

    // Discard answered, but the load then cancelled or failed: the list
    // keeps its changes, its mark and its recovery, which goes on being
    // written while changes go on.
    void discardWithoutALoadKeepsRecovery_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::newRow("dialog cancelled") << QString();
        QTest::newRow("file fails to load") << "bad.ll";
    }
    void discardWithoutALoadKeepsRecovery()
    {
        QFETCH(QString, chosen);
        const int interval = 200;
        m_window.reset();
        m_window = openWindow({{"recovery/intervalSeconds", interval / 1000.0}});
        MainApp &window = *m_window;
        const QString path = m_dir.filePath("kept.ll");
        writeFile(path, listText({"a", "b", "c"}));
        writeFile(m_dir.filePath("bad.ll"), "no list\r\n");
        auto open = answerFileDialog(path);
        click(window, "ButtonLoadList");
        QVERIFY(open->answered());
        click(window, "ButtonNew");
        QCOMPARE(shownTitle(window), QStringLiteral("kept.ll* - Lumiplex v0.2"));

        const QString folder = RecoveryStore::DefaultFolder();
        auto kept = [&folder] {
            const QStringList lists = QDir(folder).entryList({"*.ll"}, QDir::Files);
            return lists.size() == 1 ? readFile(folder + "/" + lists.first()) : QByteArray();
        };
        QTRY_COMPARE_WITH_TIMEOUT(kept().count("\r\n"), 4, 5000);

        {
            BoxRecorder boxes(&window, QMessageBox::Discard);
            auto load = answerFileDialog(chosen.isEmpty() ? QString() : m_dir.filePath(chosen));
            click(window, "ButtonLoadList");
            QVERIFY(load->answered());
            QCOMPARE(boxes.boxes.size(), chosen.isEmpty() ? std::size_t(1) : std::size_t(2));
        }
        QCOMPARE(rowNames(window).size(), 4);
        QCOMPARE(shownTitle(window), QStringLiteral("kept.ll* - Lumiplex v0.2"));
        QCOMPARE(kept().count("\r\n"), 4);
        QTest::qWait(interval * 3);
        QCOMPARE(kept().count("\r\n"), 4);

        // The next change is written too, and the one after.
        click(window, "ButtonNew");
        QTRY_COMPARE_WITH_TIMEOUT(kept().count("\r\n"), 5, 5000);
        click(window, "ButtonNew");
        QTRY_COMPARE_WITH_TIMEOUT(kept().count("\r\n"), 6, 5000);
    }

    // Clear list takes the list's file away with its rows; Undo gives both
    // back (the title, and Ctrl+S saving there), Redo takes both again.
    void clearListUndoKeepsTheFile()
    {
        MainApp &window = *m_window;
        const QString path = m_dir.filePath("three.ll");
        writeFile(path, listText({"a", "b", "c"}));
        auto open = answerFileDialog(path);
        click(window, "ButtonLoadList");
        QVERIFY(open->answered());
        click(window, "ButtonClearList");
        QCOMPARE(rowNames(window), QStringList());
        QCOMPARE(shownTitle(window), QStringLiteral("Lumiplex v0.2"));

        pressKeys(window, QKeySequence(Qt::CTRL | Qt::Key_Z));
        QCOMPARE(rowNames(window), (QStringList{"a", "b", "c"}));
        QCOMPARE(shownTitle(window), QStringLiteral("three.ll - Lumiplex v0.2"));
        pressKeys(window, QKeySequence(Qt::CTRL | Qt::Key_Y));
        QCOMPARE(rowNames(window), QStringList());
        QCOMPARE(shownTitle(window), QStringLiteral("Lumiplex v0.2"));
        pressKeys(window, QKeySequence(Qt::CTRL | Qt::Key_Z));
        QCOMPARE(shownTitle(window), QStringLiteral("three.ll - Lumiplex v0.2"));

        click(window, "ButtonNew");
        QCOMPARE(shownTitle(window), QStringLiteral("three.ll* - Lumiplex v0.2"));
        auto noDialog = std::make_unique<ModalAnswer>([](QWidget *modal) { static_cast<QDialog *>(modal)->reject(); });
        pressKeys(window, QKeySequence(Qt::CTRL | Qt::Key_S));
        QTest::qWait(50);
        QVERIFY(!noDialog->answered());
        QCOMPARE(readFile(path).count("\r\n"), 4);
        QCOMPARE(shownTitle(window), QStringLiteral("three.ll - Lumiplex v0.2"));
    }

    // Work restored at start, then the file named on the command line: the
    // question says what each answer does to the restored work, and each
    // does it.
    void restoredThenTheFileNamed_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("title");
        const QByteArray restored = listText({"restored"});
        const QByteArray onDisk = listText({"a", "b"});
        QTest::newRow("Save") << int(QMessageBox::Save) << QStringList{"restored"} << restored
                              << "show.ll - Lumiplex v0.2";
        QTest::newRow("Discard") << int(QMessageBox::Discard) << QStringList{"a", "b"} << onDisk
                                 << "show.ll - Lumiplex v0.2";
        QTest::newRow("Cancel") << int(QMessageBox::Cancel) << QStringList{"restored"} << onDisk
                                << "show.ll* - Lumiplex v0.2";
    }
    void restoredThenTheFileNamed()
    {
        QFETCH(int, answer);
        QFETCH(QStringList, rows);
        QFETCH(QByteArray, file);
        QFETCH(QString, title);
        const QString path = m_dir.filePath("show.ll");
        writeFile(path, listText({"a", "b"}));
        // What a window of show.ll left when it was killed.
        const QString folder = RecoveryStore::DefaultFolder();
        QVERIFY(QDir().mkpath(folder));
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const QString base = folder + "/list-1-restoredtest";
        writeFile(base + ".ll", listText({"restored"}));
        writeFile(base + ".json", "{\"file\":\"" + path.toUtf8() + "\",\"pid\":1}");

        MainApp &window = *m_window;
        QString note;
        QStringList asked;
        QTimer answering;
        answering.setInterval(5);
        connect(&answering, &QTimer::timeout, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || box->property("lumiplex_seen").toBool())
                return;
            box->setProperty("lumiplex_seen", true);
            asked << box->text();
            if (isUnsavedQuestion(box)) {
                note = box->informativeText();
                box->button(QMessageBox::StandardButton(answer))->click();
                return;
            }
            for (QAbstractButton *b : box->buttons())
                if (b->text() == QLatin1String("Restore"))
                    b->click();
        });
        answering.start();
        window.Start(path);
        answering.stop();
        QCOMPARE(asked.size(), 2);
        QCOMPARE(note, RestoredWorkNote(path, path));
        QCOMPARE(rowNames(window), rows);
        QCOMPARE(readFile(path), file);
        QCOMPARE(shownTitle(window), title);
        // The restored work is kept against a crash as long as it is unsaved.
        QCOMPARE(QFile::exists(base + ".ll"), answer == QMessageBox::Cancel);
    }

    // The real program, killed outright twice with unsaved work: the next
    // start offers each (Later, then Restore), the restored rows are the
    // ones it had; a save and a Discard each take a recovery away, and
    // nothing is offered after Discard. The programs write their recovery
    // every half second, as their settings say (on Windows after 30 s).
    void crashAndRecovery()
    {
        QTemporaryDir home;
        const QString state = home.filePath("state");
        const QString recovery = state + "/lumiplex/recovery";
        // Where both the programs and this window keep unsaved work.
#ifdef _WIN32
        const char *stateVariable = "LOCALAPPDATA";
        const QString stateValue = QDir::toNativeSeparators(state);
#else
        const char *stateVariable = "XDG_STATE_HOME";
        const QString stateValue = state;
#endif
        const QByteArray savedState = qgetenv(stateVariable);
        qputenv(stateVariable, QFile::encodeName(stateValue));
        auto recoveries = [&recovery] { return QDir(recovery).entryList({"*.ll"}, QDir::Files).size(); };
        QSettings config(home.filePath("config/Lumiplex/lumiplex.conf"), QSettings::IniFormat);
        config.setValue("recovery/intervalSeconds", 0.5);
        config.sync();

        // Two programs each make a list from an image: unsaved work.
        const QByteArray firstRows = makeImage(home.filePath("first.png"), 7);
        const QByteArray secondRows = makeImage(home.filePath("second.png"), 120);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert(QString::fromLatin1(stateVariable), stateValue);
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        QProcess first, second;
        for (auto [program, image] : {std::pair{&first, "first.png"}, std::pair{&second, "second.png"}}) {
            program->setProcessEnvironment(env);
            program->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            program->start(QStringLiteral(LUMIPLEX_PROGRAM), {home.filePath(image)});
            QVERIFY(program->waitForStarted());
        }
        // Meanwhile a window here has unsaved work of its own.
        m_window.reset();
        m_window = openWindow({{"recovery/intervalSeconds", 0.5}});
        click(*m_window, "ButtonNew");
#ifdef _WIN32
        // There the programs keep their settings in the registry, the user's
        // own, which a test leaves alone: they write at the usual 30 s.
        QTRY_COMPARE_WITH_TIMEOUT(recoveries(), 3, 60000);
#else
        QTRY_COMPARE_WITH_TIMEOUT(recoveries(), 3, 20000);
#endif

        // Its user throws the work away: its recovery goes.
        auto discard = answerUnsaved(QMessageBox::Discard);
        click(*m_window, "ButtonClearList");
        QVERIFY(discard->answered());
        QCOMPARE(recoveries(), 2);

        for (QProcess *program : {&first, &second}) {
            program->kill();   // SIGKILL; on Windows TerminateProcess
            QVERIFY(program->waitForFinished(5000));
            QCOMPARE(program->exitStatus(), QProcess::CrashExit);
        }

        // Started again: both offered, one put off, one restored.
        m_window.reset();
        m_window = openWindow();
        MainApp &next = *m_window;
        {
            BoxScript answers({"Later", "Restore"});
            next.Start(QString());
            QCOMPARE(answers.texts.size(), 2);
            for (const QString &text : answers.texts)
                QVERIFY2(QRegularExpression("^Lumiplex found unsaved work from \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d "
                                            "\\(a new list\\)\\.$").match(text).hasMatch(),
                         qPrintable(text));
        }
        // Which one is older depends on how fast each program came up.
        const int rows = rowNames(next).size();
        QVERIFY2(rows == 7 || rows == 120, qPrintable(QString::number(rows)));
        QCOMPARE(shownTitle(next), QStringLiteral("Lumiplex v0.2"));
        QCOMPARE(next.statusBar()->currentMessage(), QStringLiteral("Restored %1 elements of unsaved work").arg(rows));
        QCOMPARE(recoveries(), 2);   // the restored one stays until saved

        // The rows it had, as saved; the save takes its recovery away.
        auto dialog = answerFileDialog(home.filePath("restored.ll"));
        click(next, "ButtonSaveList");
        QVERIFY(dialog->answered());
        QCOMPARE(readFile(home.filePath("restored.ll")), rows == 7 ? firstRows : secondRows);
        QCOMPARE(recoveries(), 1);   // the one put off for later

        // The next start offers that one again; Discard deletes it, and
        // nothing is asked after that.
        m_window.reset();
        m_window = openWindow();
        {
            BoxScript answers({"Discard"});
            m_window->Start(QString());
            QCOMPARE(answers.texts.size(), 1);
        }
        QCOMPARE(recoveries(), 0);
        m_window.reset();
        m_window = openWindow();
        BoxRecorder none(m_window.get());
        m_window->Start(QString());
        QTest::qWait(50);
        QVERIFY(none.boxes.empty());

        if (savedState.isNull())
            qunsetenv(stateVariable);
        else
            qputenv(stateVariable, savedState);
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<MainApp> m_window;
};

QTEST_MAIN(ListDocumentTest)
#include "tst_listdocument.moc"
