// "Save list", "Load list" and "Load Image" through the real window, with the
// file dialogs and message boxes answered as a user would.

#include "ListSupport.h"

#include "document/DialogFolder.h"
#include "document/LongWork.h"
#include "elements/ImageImport.h"
#include "elements/LaserListFile.h"

#include <QFileInfo>
#include <QProcess>
#include <QDialogButtonBox>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <csignal>
#include <cstring>
#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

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

// What the rows hold, as the strip shows each when its row is clicked.
static QStringList shownRows(QWidget &window)
{
    QStringList lines;
    for (int row = 0; row < elementList(window)->count(); ++row) {
        clickRow(window, row);
        lines << shownLine(window);
    }
    return lines;
}

static QList<int> rowFlags(QWidget &window)
{
    QList<int> flags;
    for (int row = 0; row < elementList(window)->count(); ++row)
        flags << int(elementList(window)->item(row)->flags());
    return flags;
}

// After a refused file: the unsaved-changes question (answered Discard),
// then exactly one box with this title and text, and the list made before
// (Element0 dark, Element1 with the scene on it) untouched.
static void expectRefusedAndUntouched(QWidget &window, const std::vector<SeenBox> &boxes, const QString &title,
                                      const QString &text)
{
    QCOMPARE(boxes.size(), std::size_t(2));
    QCOMPARE(boxes[0].text, QStringLiteral("The list has unsaved changes."));
    QCOMPARE(boxes[1].title, title);
    QCOMPARE(boxes[1].text, text);
    QVERIFY(boxes[1].information && boxes[1].onlyOk && boxes[1].parentIsWindow);
    QCOMPARE(rowNames(window), (QStringList{"Element0", "Element1"}));
    click(window, "ButtonFill");               // still on Element1
    QCOMPARE(shownRows(window), (QStringList{lineWith({}), lineWith({{0, 99}})}));
}

// A list of `rows` rows, written a block at a time.
static void writeBigList(const QString &path, int rows)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    std::vector<ListEntry> block;
    for (int first = 0; first < rows; first += 10000) {
        block.assign(std::size_t(std::min(10000, rows - first)), ListEntry{});
        for (std::size_t i = 0; i < block.size(); ++i) {
            block[i].name = QStringLiteral("Big%1").arg(first + int(i));
            block[i].cells.fill(0);
            block[i].cells[(first + i) % 100] = 1;
        }
        QVERIFY(f.write(FormatLaserList(block)) > 0);
    }
}

// A PNG file that holds nothing but its header (and an empty start of its
// pixels): it claims an image of any size at almost no cost.
static QByteArray pngClaiming(quint32 width, quint32 height)
{
    auto chunk = [](const char *type, const QByteArray &data) {
        QByteArray typed = QByteArray(type) + data;
        quint32 crc = 0xFFFFFFFFu;
        for (char c : typed) {
            crc ^= quint8(c);
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        crc ^= 0xFFFFFFFFu;
        QByteArray out(4, Qt::Uninitialized);
        qToBigEndian(quint32(data.size()), out.data());
        QByteArray tail(4, Qt::Uninitialized);
        qToBigEndian(crc, tail.data());
        return out + typed + tail;
    };
    QByteArray header(13, '\0');
    qToBigEndian(width, header.data());
    qToBigEndian(height, header.data() + 4);
    header[8] = 8;   // bits per channel
    header[9] = 2;   // RGB
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", QByteArray("\x78\x9c", 2))
         + chunk("IEND", QByteArray());
}

static QProgressDialog *progressDialog(QWidget &window)
{
    auto *dialog = window.findChild<QProgressDialog *>(QStringLiteral("WorkProgress"));
    return dialog && dialog->isVisible() ? dialog : nullptr;
}

// Runs `step` from a timer once the progress dialog shows, while the code
// under test waits for its work; `step` answers true when it is done.
class DuringWork : public QObject
{
public:
    DuringWork(QWidget &window, std::function<bool(QProgressDialog *)> step) : m_step(std::move(step))
    {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, [this, &window] {
            QProgressDialog *dialog = progressDialog(window);
            if (!dialog || m_done)
                return;
            ++m_steps;
            m_done = m_step(dialog);
            if (m_done)
                m_timer.stop();
        });
        m_timer.start();
    }
    bool done() const { return m_done; }
    int steps() const { return m_steps; }

private:
    std::function<bool(QProgressDialog *)> m_step;
    QTimer m_timer;
    bool m_done = false;
    int m_steps = 0;
};

static void clickCancel(QProgressDialog *dialog)
{
    auto *cancel = dialog->findChild<QPushButton *>();
    QVERIFY(cancel);
    QTest::mouseClick(cancel, Qt::LeftButton);
}

#ifndef _WIN32
// Peak resident memory of this process, in KB.
static long peakKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// A child process: opens a file in the window as the command line does,
// with no more address space than it has plus `headroom` MB. Prints what
// the status bar says and how far its peak memory grew (KB).
static int openInLittleMemory(const char *file, int headroomMb)
{
    int argc = 1;
    char name[] = "tst_files";
    char *argv[] = {name, nullptr};
    QApplication app(argc, argv);
    auto window = openWindow();
    if (!window)
        return 3;
    BoxRecorder boxes(window.get());
    const long before = peakKb();
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 4;
    const long used = statm.readAll().split(' ').value(0).toLong() * sysconf(_SC_PAGESIZE);
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = rlim_t(used) + rlim_t(headroomMb) * 1024 * 1024;
    if (setrlimit(RLIMIT_AS, &limit) != 0)
        return 5;
    window->Start(QString::fromLocal8Bit(file));
    std::printf("%s\n%ld\n", qPrintable(window->statusBar()->currentMessage()), peakKb() - before);
    for (const SeenBox &box : boxes.boxes)
        std::printf("%s/%s\n", qPrintable(box.title), qPrintable(QString(box.text).replace("\r\n", "|")));
    return 0;
}

// Runs openInLittleMemory in a child; its lines: the status bar's message,
// the growth of its peak memory in KB, then each box as "title/text".
static QStringList openedInLittleMemory(const QString &path, int headroomMb)
{
    QProcess child;
    // One malloc arena: a thread's own would reserve 64 MB of address space.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("MALLOC_ARENA_MAX", "1");
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {"--open-in-little-memory", path, QString::number(headroomMb)});
    if (!child.waitForFinished(60000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return {QStringLiteral("the child failed: exit %1, %2").arg(child.exitCode()).arg(QString::fromLocal8Bit(child.readAllStandardError().right(2000)))};
    QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split(u'\n');
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}
#endif

class FilesTest : public QObject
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

    void saveThenLoad()
    {
        MainApp &window = *m_window;
        typeInto(window, "EditCount", "3");
        click(window, "ButtonNew");
        clickRow(window, 0);
        click(window, "ButtonFill");
        clickRow(window, 2);
        sendMouse(strip(window), QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, cellPoint(0));
        sendMouse(strip(window), QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, cellPoint(0));
        QVERIFY(renameRow(window, 1, QString::fromUtf8("Straße")));
        const QStringList shown = shownRows(window);
        const QStringList names = rowNames(window);

        const QString path = m_dir.filePath("list");   // the dialog adds ".ll"
        QString filter;
        auto dialog = answerFileDialog(path, &filter);
        click(window, "ButtonSaveList");
        QVERIFY(dialog->answered());
        QCOMPARE(filter, QStringLiteral("Laser List (*.ll);;All files (*.*)"));
        const QByteArray bytes = readFile(path + ".ll");
        QCOMPARE(bytes, "Element0" + QByteArray(";1").repeated(100) + "\r\n"
                      + QByteArray("Stra\xc3\x9f" "e") + QByteArray(";0").repeated(100) + "\r\n"
                      + "Element2;1" + QByteArray(";0").repeated(99) + "\r\n");
        QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Saved 3 elements to list.ll"));

        click(window, "ButtonClearList");
        auto open = answerFileDialog(path + ".ll", &filter);
        click(window, "ButtonLoadList");
        QVERIFY(open->answered());
        QCOMPARE(filter, QStringLiteral("Laser List (*.ll);;All files (*.*)"));
        QCOMPARE(rowNames(window), names);
        QCOMPARE(rowFlags(window), (QList<int>{51, 51, 51}));
        // Nothing is pointed at until a row is picked.
        click(window, "ButtonFill");
        QCOMPARE(shownLine(window), lineWith({}));
        QCOMPARE(shownRows(window), shown);
        // The name counter is left alone: "Clear list" set it to 0.
        typeInto(window, "EditCount", "1");
        click(window, "ButtonNew");
        QCOMPARE(rowNames(window).last(), QStringLiteral("Element0"));
    }

    void emptyListRoundTrip()
    {
        MainApp &window = *m_window;
        const QString path = m_dir.filePath("empty.ll");
        auto save = answerFileDialog(path);
        click(window, "ButtonSaveList");
        QVERIFY(save->answered());
        QCOMPARE(readFile(path), QByteArray());
        click(window, "ButtonNew");
        BoxRecorder boxes;                         // discards the new element
        auto load = answerFileDialog(path);
        click(window, "ButtonLoadList");
        QVERIFY(load->answered());
        QCOMPARE(boxes.boxes.size(), std::size_t(1));
        QCOMPARE(boxes.boxes[0].title, QStringLiteral("Lumiplex"));
        QCOMPARE(elementList(window)->count(), 0);
    }

    // A file that does not read leaves the list, the scene and the name
    // counter exactly as they were.
    void failedLoadKeepsTheList_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("status");   // after the file's name
        const QString head = QStringLiteral("This file seems to be currupted!\r\n");
        const QByteArray good = QByteArray("x") + QByteArray(";0").repeated(100) + "\r\n";
        QTest::newRow("bad value") << QByteArray("x;2") + QByteArray(";0").repeated(99) + "\r\n"
                                   << "Read error!" << head + "The data is not correct!"
                                   << ", line 1, column 3: a value is not 0 or 1";
        QTest::newRow("missing semicolon") << QByteArray("x;1,0\r\n") << "Read error!"
                                           << head + "A missing symicolon at position: 3"
                                           << ", line 1, column 4: a \";\" is missing";
        QTest::newRow("no line end") << QByteArray("x") + QByteArray(";0").repeated(100) << "Read error!"
                                     << head + "Unknown error!" << ", line 1, column 202: the file ends inside a line";
        // Longer than the longest name and its values: refused at the byte
        // where it became so, though a ";" follows.
        QTest::newRow("a line too long") << good + good + QByteArray(200000, 'y') + good << "Read error!"
                                         << head + "Unknown error!"
                                         << ", line 3, column 98302: the line is longer than any list line can be";
        QTest::newRow("no such file") << QByteArray() << "Opening file failed!" << "Could not open file!" << "";
    }
    void failedLoadKeepsTheList()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(QString, status);
        MainApp &window = *m_window;
        typeInto(window, "EditCount", "2");
        click(window, "ButtonNew");               // the scene is on Element1
        const QString path = m_dir.filePath(QString("bad%1.ll").arg(m_serial++));
        if (!file.isEmpty())
            writeFile(path, file);
        BoxRecorder boxes(&window);
        auto dialog = answerFileDialog(path);
        click(window, "ButtonLoadList");
        QVERIFY(dialog->answered());
        if (!status.isEmpty())
            QCOMPARE(window.statusBar()->currentMessage(), QFileInfo(path).fileName() + status);
        expectRefusedAndUntouched(window, boxes.boxes, title, text);
        typeInto(window, "EditCount", "1");
        click(window, "ButtonNew");
        QCOMPARE(rowNames(window).last(), QStringLiteral("Element2"));
    }

    // A file that opens but cannot be read (here the kernel answers EIO) is
    // not an empty list: the user's list stays.
    void unreadableFileKeepsTheList()
    {
#ifdef _WIN32
        QSKIP("Reads /proc/self/mem, which only Linux has, to meet a read error");
#else
        MainApp &window = *m_window;
        typeInto(window, "EditCount", "2");
        click(window, "ButtonNew");
        BoxRecorder boxes(&window);
        auto dialog = answerFileDialog(QStringLiteral("/proc/self/mem"));
        click(window, "ButtonLoadList");
        QVERIFY(dialog->answered());
        expectRefusedAndUntouched(window, boxes.boxes, "Opening file failed!", "Could not open file!");
#endif
    }

    void cancelChangesNothing()
    {
        MainApp &window = *m_window;
        click(window, "ButtonNew");
        click(window, "ButtonFill");
        BoxRecorder boxes;                         // Discard to the loads' question
        for (const char *button : {"ButtonSaveList", "ButtonLoadList", "ButtonLoadImage"}) {
            auto cancel = answerFileDialog(QString());
            click(window, button);
            QVERIFY(cancel->answered());
        }
        QCOMPARE(boxes.boxes.size(), std::size_t(2));
        QCOMPARE(rowNames(window), QStringList{"Element0"});
        QCOMPARE(shownLine(window), lineWith({{0, 99}}));   // the scene still on Element0
    }

    // Which edits are unsaved work: after a save, each of these makes closing
    // the window ask first; without any, closing asks nothing.
    void unsavedWorkIsNoticed_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<bool>("asks");
        QTest::newRow("nothing") << "" << false;
        QTest::newRow("a stroke") << "draw" << true;
        QTest::newRow("Clear") << "clear" << true;
        QTest::newRow("Fill on a dark line") << "fill" << true;
        QTest::newRow("Fill on a lit line changes nothing") << "refill" << false;
        QTest::newRow("a stroke undone is back at the saved list") << "drawundo" << false;
        QTest::newRow("Undo past the saved list") << "undo" << true;
        QTest::newRow("New") << "new" << true;
        QTest::newRow("Delete") << "delete" << true;
        QTest::newRow("a rename") << "rename" << true;
        QTest::newRow("a list from an image") << "image" << true;
        QTest::newRow("Load list makes the list saved") << "load" << false;
        QTest::newRow("an emptied list holds nothing to lose") << "clearlist" << false;
    }
    void unsavedWorkIsNoticed()
    {
        QFETCH(QString, edit);
        QFETCH(bool, asks);
        MainApp &window = *m_window;
        typeInto(window, "EditCount", "2");
        click(window, "ButtonNew");
        clickRow(window, 0);
        click(window, "ButtonFill");               // something for Undo to take back
        const QString path = m_dir.filePath(QString("saved%1.ll").arg(m_serial++));
        auto save = answerFileDialog(path);
        click(window, "ButtonSaveList");
        QVERIFY(save->answered());
        QCOMPARE(window.statusBar()->currentMessage(),
                 QStringLiteral("Saved 2 elements to %1").arg(QFileInfo(path).fileName()));

        if (edit == "draw" || edit == "drawundo") {
            sendMouse(strip(window), QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, cellPoint(3));
            sendMouse(strip(window), QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, cellPoint(3));
            if (edit == "drawundo")
                click(window, "ButtonUndo");
        } else if (edit == "fill") {
            clickRow(window, 1);
            click(window, "ButtonFill");
        } else if (edit == "refill") {
            click(window, "ButtonFill");
        } else if (edit == "clear" || edit == "undo") {
            click(window, edit == "clear" ? "ButtonClear" : "ButtonUndo");
        } else if (edit == "new") {
            click(window, "ButtonNew");
        } else if (edit == "delete") {
            click(window, "ButtonDelete");
        } else if (edit == "rename") {
            QVERIFY(renameRow(window, 1, QStringLiteral("renamed")));
        } else if (edit == "image" || edit == "load") {
            QString file = path;
            if (edit == "image") {
                QImage image(100, 2, QImage::Format_RGB32);
                image.fill(Qt::black);
                file = m_dir.filePath("image.png");
                QVERIFY(image.save(file));
            }
            auto dialog = answerFileDialog(file);
            click(window, edit == "image" ? "ButtonLoadImage" : "ButtonLoadList");
            QVERIFY(dialog->answered());
        } else if (edit == "clearlist") {
            click(window, "ButtonClearList");
        }

        bool asked = false;
        auto cancel = answerUnsaved(QMessageBox::Cancel, &asked);
        window.findChild<QAction *>("actionBeenden")->trigger();
        QCOMPARE(asked, asks);
        QCOMPARE(window.isVisible(), asks);      // Cancel keeps the window open
    }

    // The answers to the question, for each action that would throw the list
    // away. Save saves first and goes on only when the file was written.
    void unsavedQuestionAnswers_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("saveDialogAccepted");
        QTest::addColumn<bool>("goesOn");
        const int save = QMessageBox::Save, discard = QMessageBox::Discard, cancel = QMessageBox::Cancel;
        QTest::newRow("Clear list, Cancel") << "ButtonClearList" << cancel << false << false;
        QTest::newRow("Clear list, Discard") << "ButtonClearList" << discard << false << true;
        QTest::newRow("Clear list, Save") << "ButtonClearList" << save << true << true;
        QTest::newRow("Load list, Cancel") << "ButtonLoadList" << cancel << false << false;
        QTest::newRow("Load list, Save cancelled") << "ButtonLoadList" << save << false << false;
        QTest::newRow("Load Image, Discard") << "ButtonLoadImage" << discard << false << true;
        QTest::newRow("Load Image, Save") << "ButtonLoadImage" << save << true << true;
        QTest::newRow("Beenden, Save") << "Beenden" << save << true << true;
        QTest::newRow("Beenden, Save cancelled") << "Beenden" << save << false << false;
        QTest::newRow("window closed, Cancel") << "close" << cancel << false << false;
        QTest::newRow("window closed, Discard") << "close" << discard << false << true;
    }
    void unsavedQuestionAnswers()
    {
        QFETCH(QString, action);
        QFETCH(int, answer);
        QFETCH(bool, saveDialogAccepted);
        QFETCH(bool, goesOn);
        MainApp &window = *m_window;
        typeInto(window, "EditCount", "2");
        click(window, "ButtonNew");
        click(window, "ButtonFill");
        const QString path = m_dir.filePath(QString("answer%1.ll").arg(m_serial++));

        bool asked = false;
        auto question = answerUnsaved(QMessageBox::StandardButton(answer), &asked);
        // First a save dialog when the answer is Save, then the action's own
        // dialog when it goes on; both are cancelled but the save's.
        QStringList dialogs;
        auto dialogWatch = std::make_unique<QTimer>();
        dialogWatch->setInterval(5);
        connect(dialogWatch.get(), &QTimer::timeout, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog || dialog->property("lumiplex_seen").toBool())
                return;
            dialog->setProperty("lumiplex_seen", true);
            const bool saving = dialog->acceptMode() == QFileDialog::AcceptSave;
            dialogs << (saving ? "save" : "open");
            if (saving && saveDialogAccepted) {
                auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                name->setText(path);
                QTest::keyClick(name, Qt::Key_Return);
            } else {
                dialog->reject();
            }
        });
        dialogWatch->start();
        if (action == "Beenden")
            window.findChild<QAction *>("actionBeenden")->trigger();
        else if (action == "close")
            window.close();
        else
            click(window, qPrintable(action));
        dialogWatch->stop();
        QVERIFY(asked);

        QStringList expectedDialogs;
        if (answer == QMessageBox::Save)
            expectedDialogs << "save";
        if (goesOn && action.startsWith("ButtonLoad"))
            expectedDialogs << "open";
        QCOMPARE(dialogs, expectedDialogs);
        QCOMPARE(QFile::exists(path), saveDialogAccepted);
        if (saveDialogAccepted)
            QCOMPARE(readFile(path), "Element0" + QByteArray(";0").repeated(100) + "\r\nElement1"
                                         + QByteArray(";1").repeated(100) + "\r\n");
        if (action == "ButtonClearList")
            QCOMPARE(elementList(window)->count(), goesOn ? 0 : 2);
        else
            QCOMPARE(rowNames(window), (QStringList{"Element0", "Element1"}));   // loads were cancelled
        if (action == "Beenden" || action == "close")
            QCOMPARE(window.isVisible(), !goesOn);
    }

    void savingOverAFileAsksFirst()
    {
        MainApp &window = *m_window;
        const QString path = m_dir.filePath("exists.ll");
        writeFile(path, "old");
        click(window, "ButtonNew");
        QString question;
        auto yes = std::make_unique<ModalAnswer>([&](QWidget *modal) {
            auto *box = static_cast<QMessageBox *>(modal);
            question = box->text();
            box->button(QMessageBox::Yes)->click();
        }, ModalAnswer::MessageBox);
        auto dialog = answerFileDialog(path);
        click(window, "ButtonSaveList");
        QVERIFY(yes->answered());
        QVERIFY(question.contains(QStringLiteral("exists.ll")));
        QCOMPARE(readFile(path).left(9), QByteArray("Element0;"));
    }

    // A save that cannot be completed says so and leaves the old file whole.
    void failedSaveKeepsTheOldFile()
    {
#ifdef _WIN32
        QSKIP("Makes writes fail with a Unix file size limit (setrlimit), which Windows does not have");
#else
        MainApp &window = *m_window;
        const QString path = m_dir.filePath("keep.ll");
        const QByteArray old = QByteArray("old;") + QByteArray(";1").repeated(100) + "\r\n";
        writeFile(path, old);
        typeInto(window, "EditCount", "40");       // about 8 KB to write
        click(window, "ButtonNew");

        // Files may not grow past 4 KB: every write beyond that fails (as on a full disk).
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit small = saved;
        small.rlim_cur = 4096;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        BoxRecorder boxes(&window);
        auto dialog = answerFileDialog(path);
        click(window, "ButtonSaveList");
        setrlimit(RLIMIT_FSIZE, &saved);
        QVERIFY(dialog->answered());
        // The overwrite question, then the failure.
        QCOMPARE(boxes.boxes.size(), std::size_t(2));
        QCOMPARE(boxes.boxes[1].title, QStringLiteral("Saving file failed!"));
        QCOMPARE(boxes.boxes[1].text, QStringLiteral("Could not write file!"));
        QVERIFY(boxes.boxes[1].information && boxes.boxes[1].onlyOk && boxes.boxes[1].parentIsWindow);
        QCOMPARE(readFile(path), old);
        // and no partial copy lies beside it
        QCOMPARE(QDir(m_dir.path()).entryList({"keep.ll*"}, QDir::Files | QDir::Hidden), QStringList{"keep.ll"});

        // A place where no file can be made at all.
        boxes.boxes.clear();
        auto dialog2 = answerFileDialog(QStringLiteral("/proc/lumiplex-test.ll"));
        click(window, "ButtonSaveList");
        QVERIFY(dialog2->answered());
        QCOMPARE(boxes.boxes.size(), std::size_t(1));
        QCOMPARE(boxes.boxes[0].title, QStringLiteral("Saving file failed!"));
        QCOMPARE(boxes.boxes[0].text, QStringLiteral("Could not open file!"));
#endif
    }

    // A file far larger than any list line that is no list is refused at
    // once, in a process whose memory could not even hold a tenth of it.
    void largeNoListFileInLittleMemory()
    {
#if defined(_WIN32)
        QSKIP("Limits the address space of a child process (setrlimit), which Windows does not have");
#else
        const QString path = m_dir.filePath("zeros.ll");
        QFile zeros(path);
        QVERIFY(zeros.open(QIODevice::WriteOnly));
        QVERIFY(zeros.resize(qint64(256) << 20));   // sparse: no disk, read as zero bytes
        zeros.close();
        const QStringList lines = openedInLittleMemory(path, 32);
        QVERIFY2(lines.size() >= 2, qPrintable(lines.join('\n')));
        QCOMPARE(lines[0], QStringLiteral("zeros.ll, line 1, column 98302: the line is longer than any list line can be"));
        const long grewKb = lines[1].toLong();
        QVERIFY2(grewKb < 8 * 1024, qPrintable(QStringLiteral("peak memory grew by %1 KB").arg(grewKb)));
        QCOMPARE(lines.mid(2), QStringList{"Read error!/This file seems to be currupted!|Unknown error!"});
        QFile::remove(path);
#endif
    }

    // Cancel, while a large file is read, leaves the list, its file and its
    // unsaved changes as they were.
    void cancelLeavesTheListAsItWas_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("file");
        QTest::newRow("Load list") << "ButtonLoadList" << "big.ll";
        QTest::newRow("Load Image") << "ButtonLoadImage" << "tall.png";
    }
    void cancelLeavesTheListAsItWas()
    {
        QFETCH(QString, button);
        QFETCH(QString, file);
        MainApp &window = *m_window;
        typeInto(window, "EditCount", "2");
        click(window, "ButtonNew");                // unsaved; the scene on Element1
        const QString path = m_dir.filePath(file);
        if (file.endsWith(".ll")) {
            writeBigList(path, 400000);            // 85 MB: longer to read than a click takes
        } else {
            QImage tall(100, 400000, QImage::Format_Grayscale8);
            for (int y = 0; y < tall.height(); ++y)
                std::memset(tall.scanLine(y), (y * 7) & 0xFF, 100);
            QVERIFY(tall.save(path, "PNG", 100));  // stored uncompressed: 40 MB to read
        }
        // The dialog shows at once, rather than after a second.
        LongWork::Of(&window)->SetDialogDelay(0);
        {
            BoxRecorder boxes(&window);            // Discard
            DuringWork cancel(window, [](QProgressDialog *dialog) {
                clickCancel(dialog);
                return true;
            });
            auto dialog = answerFileDialog(path);
            click(window, qPrintable(button));
            QVERIFY(dialog->answered());
            QVERIFY(cancel.done());
            QCOMPARE(boxes.boxes.size(), std::size_t(1));   // the unsaved question only
        }
        QCOMPARE(window.statusBar()->currentMessage(),
                 QStringLiteral("Canceled reading %1: the list is as it was").arg(file));
        QVERIFY(!progressDialog(window));
        QCOMPARE(rowNames(window), (QStringList{"Element0", "Element1"}));
        click(window, "ButtonFill");               // still on Element1
        QCOMPARE(shownRows(window), (QStringList{lineWith({}), lineWith({{0, 99}})}));
        // Still unsaved: closing asks.
        BoxRecorder closing(&window, QMessageBox::Cancel);
        window.close();
        QCOMPARE(closing.boxes.size(), std::size_t(1));
        QVERIFY(window.isVisible());
    }

    // While a large file is read the show and the projector stay in hand:
    // STOP! and Esc work (in the progress dialog too, where Esc darkens and
    // does not cancel); the rest of the window waits for the file.
    void windowAnswersDuringALoad()
    {
        MainApp &window = *m_window;
        typeInto(window, "EditCount", "3");
        click(window, "ButtonNew");
        typeInto(window, "EditFPS", "20");
        click(window, "ButtonShowList");
        auto *show = widget<QAbstractButton>(window, "ButtonShowList");
        QCOMPARE(show->text(), QStringLiteral("STOP!"));
        const QString path = m_dir.filePath("big.ll");
        writeBigList(path, 400000);
        LongWork::Of(&window)->SetDialogDelay(0);
        BoxRecorder boxes(&window);
        QStringList seen;
        DuringWork during(window, [&](QProgressDialog *dialog) {
            QTest::mouseClick(widget<QAbstractButton>(window, "ButtonNew"), Qt::LeftButton);
            QTest::keyClick(&window, Qt::Key_Delete);
            seen << QString::number(elementList(window)->count());
            QTest::mouseClick(show, Qt::LeftButton);            // STOP!
            seen << show->text();
            QTest::mouseClick(show, Qt::LeftButton);            // Show List
            seen << show->text();
            // Esc where the keyboard is: in the dialog, and in the window
            // once it is active again (as a click on it makes it).
            dialog->activateWindow();
            seen << (QTest::qWaitFor([dialog] { return QApplication::activeWindow() == dialog; }) ? "dialog" : "?");
            QTest::keyClick(dialog, Qt::Key_Escape);            // darkens: the show stops
            seen << show->text() << (progressDialog(window) ? "loading" : "gone");
            QTest::mouseClick(show, Qt::LeftButton);
            window.activateWindow();
            seen << (QTest::qWaitFor([&window] { return QApplication::activeWindow() == &window; }) ? "window" : "?");
            QTest::keyClick(&window, Qt::Key_Escape);
            seen << show->text() << (progressDialog(window) ? "loading" : "gone");
            clickCancel(dialog);
            return true;
        });
        auto answer = answerFileDialog(path);
        click(window, "ButtonLoadList");
        QVERIFY(during.done());
        QCOMPARE(seen, (QStringList{"3", "Show List", "STOP!", "dialog", "Show List", "loading", "window", "Show List", "loading"}));
        QCOMPARE(rowNames(window), (QStringList{"Element0", "Element1", "Element2"}));
    }

    // A file that takes no time shows no progress dialog; the list loads.
    void quickLoadShowsNoDialog()
    {
        MainApp &window = *m_window;
        const QString path = m_dir.filePath("small.ll");
        writeBigList(path, 1000);
        bool shown = false;
        DuringWork watch(window, [&shown](QProgressDialog *) { return shown = true; });
        auto answer = answerFileDialog(path);
        click(window, "ButtonLoadList");
        QVERIFY(answer->answered());
        QVERIFY(!shown);
        QCOMPARE(elementList(window)->count(), 1000);
    }

    // An image is refused from its size alone, before a pixel is decoded:
    // one of another width, and one whose rows memory could not hold (here
    // in a process with little room; the file claims 900,000 rows).
    void imageRefusedByItsSize()
    {
        MainApp &window = *m_window;
        typeInto(window, "EditCount", "2");
        click(window, "ButtonNew");
        const QString path = m_dir.filePath("claims.png");
        writeFile(path, pngClaiming(99, 900000));
        BoxRecorder boxes(&window);
        auto dialog = answerFileDialog(path);
        click(window, "ButtonLoadImage");
        QVERIFY(dialog->answered());
        expectRefusedAndUntouched(window, boxes.boxes, "Wrong file size!", "The image does not have a width of 100 pixel!");
#if defined(_WIN32)
        QSKIP("Limits the address space of a child process (setrlimit), which Windows does not have");
#else
        writeFile(path, pngClaiming(100, 900000));
        const QStringList lines = openedInLittleMemory(path, 64);
        QVERIFY2(lines.size() == 3, qPrintable(lines.join('\n')));
        QVERIFY2(lines[2].startsWith(QStringLiteral(
                     "Opening file failed!/The image is too large!|Its 900000 rows would take about ")),
                 qPrintable(lines[2]));
        QVERIFY2(lines[2].contains(QStringLiteral(" of memory, and ")) && lines[2].endsWith(QStringLiteral(" are free.")),
                 qPrintable(lines[2]));
#endif
    }

    // Every file dialog opens in the folder of the file last chosen in any of
    // them, kept between runs; the first time, and when that folder is gone,
    // in Documents.
    void dialogsOpenInTheLastFolder()
    {
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QVERIFY(QDir().mkpath(documents));
        auto folderOf = [](MainApp &window, const char *button) {
            QString folder;
            auto seen = std::make_unique<ModalAnswer>(
                [&folder](QWidget *modal) {
                    auto *dialog = qobject_cast<QFileDialog *>(modal);
                    folder = QFileInfo(dialog->directory().absolutePath()).canonicalFilePath();
                    dialog->reject();
                },
                ModalAnswer::FileDialog);
            click(window, button);
            return folder;
        };
        const QString canonicalDocuments = QFileInfo(documents).canonicalFilePath();
        for (const char *button : {"ButtonLoadList", "ButtonSaveList", "ButtonLoadImage"})
            QCOMPARE(folderOf(*m_window, button), canonicalDocuments);

        QDir(m_dir.path()).mkpath("shows");
        const QString shows = QFileInfo(m_dir.filePath("shows")).canonicalFilePath();
        auto save = answerFileDialog(shows + "/one.ll");
        click(*m_window, "ButtonSaveList");
        QVERIFY(save->answered());
        for (const char *button : {"ButtonLoadList", "ButtonSaveList", "ButtonLoadImage"})
            QCOMPARE(folderOf(*m_window, button), shows);

        // The next run opens there too.
        m_window.reset();
        MainApp next;
        next.show();
        QVERIFY(QTest::qWaitForWindowExposed(&next));
        QCOMPARE(folderOf(next, "ButtonLoadList"), shows);
        QVERIFY(QDir(shows).removeRecursively());
        QCOMPARE(folderOf(next, "ButtonLoadList"), canonicalDocuments);
    }

    // Save As offers the list's own file in its folder; a list with no file
    // yet, a name made of its first row in the dialogs' folder; accepted as
    // offered, it saves there.
    void saveAsOffersAName_data()
    {
        QTest::addColumn<QString>("firstRow");   // "": the list comes from shows/mine.ll; "-": no rows
        QTest::addColumn<QString>("offered");    // the file name in the dialog
        QTest::newRow("the list's own file") << "" << "mine.ll";
        QTest::newRow("a new list") << "Element0" << "Element0.ll";
        QTest::newRow("a name a file cannot hold") << "Intro: fade/in?" << "Intro_ fade_in_.ll";
        QTest::newRow("dots and spaces around") << " .cue. " << "cue.ll";
        QTest::newRow("a device's name on Windows") << "con" << "con_.ll";
        QTest::newRow("no rows") << "-" << "";
    }
    void saveAsOffersAName()
    {
        QFETCH(QString, firstRow);
        QFETCH(QString, offered);
        MainApp &window = *m_window;
        QDir(m_dir.path()).mkpath("shows");
        QDir(m_dir.path()).mkpath("elsewhere");
        const QString shows = QFileInfo(m_dir.filePath("shows")).canonicalFilePath();
        const QString elsewhere = QFileInfo(m_dir.filePath("elsewhere")).canonicalFilePath();
        if (firstRow.isEmpty()) {
            writeFile(shows + "/mine.ll", "a" + QByteArray(";0").repeated(100) + "\r\n");
            auto open = answerFileDialog(shows + "/mine.ll");
            click(window, "ButtonLoadList");
            QVERIFY(open->answered());
            QCOMPARE(rowNames(window), QStringList{"a"});
        } else if (firstRow != "-") {
            typeInto(window, "EditCount", "2");
            click(window, "ButtonNew");
            if (firstRow != "Element0")
                QVERIFY(renameRow(window, 0, firstRow));
        }
        // The dialogs were last in another folder.
        KeepDialogFolder(elsewhere + "/picture.png");

        QString folder, name;
        auto seen = std::make_unique<ModalAnswer>([&](QWidget *modal) {
            auto *dialog = qobject_cast<QFileDialog *>(modal);
            folder = QFileInfo(dialog->directory().absolutePath()).canonicalFilePath();
            auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            name = edit ? edit->text() : QStringLiteral("<no name field>");
            if (name.isEmpty())
                dialog->reject();
            else
                QTest::keyClick(edit, Qt::Key_Return);   // as offered
        }, ModalAnswer::FileDialog);
        BoxRecorder boxes(&window);   // "Yes" to saving over mine.ll
        window.findChild<QAction *>("actionSaveAs")->trigger();
        QVERIFY(seen->answered());
        QCOMPARE(folder, firstRow.isEmpty() ? shows : elsewhere);
        QCOMPARE(name, offered);
        if (!offered.isEmpty()) {
            const QString saved = folder + "/" + offered;
            QVERIFY2(QFile::exists(saved), qPrintable(saved));
            QVERIFY(readFile(saved).startsWith((rowNames(window).first() + ";").toUtf8()));
            QCOMPARE(window.windowTitle(), offered + "[*] - Lumiplex v0.2");
        }
    }

    // The in-place editor refuses what the file cannot hold in a name.
    void nameEditorRefusesSeparators()
    {
        MainApp &window = *m_window;
        click(window, "ButtonNew");
        QLineEdit *editor = openRowEditor(window, 0);
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Delete);
        QTest::keyClicks(editor, QStringLiteral("a;b"));
        editor->insert(QStringLiteral("c\nd"));    // a paste with a line break
        editor->insert(QStringLiteral("e\rf"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::qWait(10);
        QCOMPARE(rowNames(window), QStringList{"ab"});
    }

    void grayRule_data()
    {
        QTest::addColumn<QRgb>("pixel");
        QTest::addColumn<bool>("lit");
        QTest::newRow("black") << qRgb(0, 0, 0) << true;
        QTest::newRow("white") << qRgb(255, 255, 255) << false;
        QTest::newRow("gray 128") << qRgb(128, 128, 128) << true;
        QTest::newRow("gray 129") << qRgb(129, 129, 129) << false;
        QTest::newRow("red, gray 87") << qRgb(255, 0, 0) << true;
        QTest::newRow("green, gray 127") << qRgb(0, 255, 0) << true;
        QTest::newRow("blue, gray 39") << qRgb(0, 0, 255) << true;
        QTest::newRow("yellow, gray 215") << qRgb(255, 255, 0) << false;
        QTest::newRow("cyan, gray 167") << qRgb(0, 255, 255) << false;
        // Laid over white first: what is transparent is light.
        QTest::newRow("transparent black") << qRgba(0, 0, 0, 0) << false;
        QTest::newRow("transparent white") << qRgba(255, 255, 255, 0) << false;
        QTest::newRow("black at alpha 127 gives 128") << qRgba(0, 0, 0, 127) << true;
        QTest::newRow("black at alpha 126 gives 129") << qRgba(0, 0, 0, 126) << false;
        QTest::newRow("half-transparent gray") << qRgba(100, 100, 100, 128) << false;
        QTest::newRow("opaque gray ignores nothing") << qRgba(128, 128, 128, 255) << true;
    }
    void grayRule()
    {
        QFETCH(QRgb, pixel);
        QFETCH(bool, lit);
        QCOMPARE(PixelIsLit(pixel), lit);
    }

    // Every pixel format gives the rows the gray rule gives pixel by pixel
    // (QImage::pixel), also past the bands that other formats are read in.
    void imageRowsInEveryFormat_data()
    {
        QTest::addColumn<int>("format");
        for (QImage::Format f : {QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied,
                                 QImage::Format_RGB888, QImage::Format_RGB16, QImage::Format_RGBA8888,
                                 QImage::Format_Grayscale8, QImage::Format_Indexed8, QImage::Format_Mono})
            QTest::newRow(QByteArray::number(int(f))) << int(f);
    }
    void imageRowsInEveryFormat()
    {
        QFETCH(int, format);
        // Grays around the threshold, colours, transparency, in stripes that
        // shift from row to row.
        const QRgb palette[] = {qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(128, 128, 128), qRgb(129, 129, 129),
                                qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgba(0, 0, 0, 127),
                                qRgba(0, 0, 0, 126), qRgba(0, 0, 0, 0), qRgba(100, 100, 100, 128)};
        QImage picture(100, 2500, QImage::Format_ARGB32);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < 100; ++x)
                picture.setPixel(x, y, palette[(x / 3 + y) % std::size(palette)]);
        const QImage image = picture.convertToFormat(QImage::Format(format));
        const std::vector<LinePattern> rows = ImageToPatterns(image);
        QCOMPARE(rows.size(), std::size_t(image.height()));
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < 100; ++x)
                if (rows[std::size_t(y)][std::size_t(x)] != (PixelIsLit(image.pixel(x, y)) ? 1 : 0))
                    QFAIL(qPrintable(QStringLiteral("row %1, cell %2").arg(y).arg(x)));
    }

    // Images made here, imported through the dialog.
    void importImage_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QStringList>("rows");
        auto filled = [](int w, int h, QRgb c, QImage::Format f = QImage::Format_RGB32) {
            QImage img(w, h, f);
            img.fill(c);
            return img;
        };
        QTest::newRow("black 100x1") << filled(100, 1, qRgb(0, 0, 0)) << "png" << QStringList{lineWith({{0, 99}})};
        QTest::newRow("white 100x3 bmp") << filled(100, 3, qRgb(255, 255, 255)) << "bmp"
                                         << QStringList{lineWith({}), lineWith({}), lineWith({})};
        QTest::newRow("gray 128") << filled(100, 1, qRgb(128, 128, 128)) << "png" << QStringList{lineWith({{0, 99}})};
        QTest::newRow("gray 129") << filled(100, 1, qRgb(129, 129, 129)) << "png" << QStringList{lineWith({})};
        // A drawing on a transparent background: an opaque black bar, a
        // half-transparent gray (light once over white), a mostly opaque black.
        QImage drawing = filled(100, 2, qRgba(0, 0, 0, 0), QImage::Format_ARGB32);
        for (int x = 10; x < 20; ++x)
            drawing.setPixel(x, 0, qRgba(0, 0, 0, 255));
        for (int x = 30; x < 40; ++x)
            drawing.setPixel(x, 0, qRgba(100, 100, 100, 128));
        for (int x = 50; x < 60; ++x)
            drawing.setPixel(x, 1, qRgba(0, 0, 0, 200));
        QTest::newRow("transparent background") << drawing << "png"
                                                << QStringList{lineWith({{10, 19}}), lineWith({{50, 59}})};
        // Columns 0..4 red, green, blue, yellow, cyan; the rest white. Row 1: only the left column black.
        QImage colours = filled(100, 2, qRgb(255, 255, 255));
        const QRgb table[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 0), qRgb(0, 255, 255)};
        for (int x = 0; x < 5; ++x)
            colours.setPixel(x, 0, table[x]);
        colours.setPixel(0, 1, qRgb(0, 0, 0));
        QTest::newRow("colour table") << colours << "png" << QStringList{lineWith({{0, 2}}), lineWith({{0, 0}})};
        QImage indexed(100, 1, QImage::Format_Indexed8);
        indexed.setColorTable({qRgb(255, 255, 255), qRgb(100, 100, 100)});
        indexed.fill(0);
        indexed.setPixel(99, 0, 1);
        QTest::newRow("indexed colours") << indexed << "png" << QStringList{lineWith({{99, 99}})};
    }
    void importImage()
    {
        QFETCH(QImage, image);
        QFETCH(QString, suffix);
        QFETCH(QStringList, rows);
        MainApp &window = *m_window;
        click(window, "ButtonNew");
        const QString path = m_dir.filePath(QString("img%1.%2").arg(m_serial++).arg(suffix));
        QVERIFY(image.save(path));
        QString filter;
        auto discard = answerUnsaved(QMessageBox::Discard);
        auto dialog = answerFileDialog(path, &filter);
        click(window, "ButtonLoadImage");
        QVERIFY(discard->answered());
        QVERIFY(dialog->answered());
        QCOMPARE(filter, QStringLiteral("Image File (*.bmp *.jpg *.png)"));
        QStringList names;
        for (int i = 0; i < rows.size(); ++i)
            names << QString("Row%1").arg(i);
        QCOMPARE(rowNames(window), names);
        QCOMPARE(rowFlags(window), QList<int>(rows.size(), 53));
        click(window, "ButtonFill");               // the scene points at none
        QCOMPARE(shownLine(window), lineWith({}));
        QCOMPARE(shownRows(window), rows);
        QVERIFY(!openRowEditor(window, 0));         // image rows cannot be renamed in place
        typeInto(window, "EditCount", "1");
        click(window, "ButtonNew");
        QCOMPARE(rowNames(window).last(), QString("Element%1").arg(rows.size()));
    }

    // "Import picture…": any picture, scaled to the line's 100 dots, its
    // rows added after the list's as one step.
    void importPictureAppendsRows()
    {
        MainApp &window = *m_window;
        typeInto(window, "EditCount", "2");
        click(window, "ButtonNew");
        // 640 x 480: dark on the left half, light on the right.
        QImage picture(640, 480, QImage::Format_RGB32);
        picture.fill(Qt::white);
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 320; ++x)
                picture.setPixel(x, y, qRgb(20, 20, 20));
        const QString path = m_dir.filePath(QString("wide%1.png").arg(m_serial++));
        QVERIFY(picture.save(path));
        auto dialog = answerFileDialog(path);
        auto ok = std::make_unique<ModalAnswer>([](QWidget *modal) {
            auto *buttons = modal->findChild<QDialogButtonBox *>();
            QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
        });
        QVERIFY(fromDateiMenu(window, "actionImportPicture"));
        QVERIFY(dialog->answered());
        QVERIFY(ok->answered());
        const QStringList names = rowNames(window);
        QCOMPARE(names.size(), 2 + 75);   // 480 rows at 100 / 640
        QCOMPARE(names[2], QStringLiteral("Element2"));
        QCOMPARE(shownRows(window).last(), lineWith({{0, 49}}));
        click(window, "ButtonUndo");
        QCOMPARE(rowNames(window), (QStringList{"Element0", "Element1"}));
    }

    void refusedImages_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("99 wide") << QByteArray() << 99 << "Wrong file size!" << "The image does not have a width of 100 pixel!";
        QTest::newRow("101 wide") << QByteArray() << 101 << "Wrong file size!" << "The image does not have a width of 100 pixel!";
        QTest::newRow("not an image") << QByteArray("Element0;1;0\r\n") << 0 << "Opening file failed!" << "Failed to load Imagefile!";
        QTest::newRow("no such file") << QByteArray() << 0 << "Opening file failed!" << "Failed to load Imagefile!";
    }
    void refusedImages()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, width);
        QFETCH(QString, title);
        QFETCH(QString, text);
        MainApp &window = *m_window;
        typeInto(window, "EditCount", "2");
        click(window, "ButtonNew");
        const QString path = m_dir.filePath(QString("refused%1.png").arg(m_serial++));
        if (width > 0) {
            QImage img(width, 4, QImage::Format_RGB32);
            img.fill(Qt::black);
            QVERIFY(img.save(path));
        } else if (!bytes.isEmpty()) {
            writeFile(path, bytes);
        }
        BoxRecorder boxes(&window);
        auto dialog = answerFileDialog(path);
        click(window, "ButtonLoadImage");
        QVERIFY(dialog->answered());
        expectRefusedAndUntouched(window, boxes.boxes, title, text);
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<MainApp> m_window;
    int m_serial = 0;
};

int main(int argc, char **argv)
{
#ifndef _WIN32
    if (argc == 4 && std::strcmp(argv[1], "--open-in-little-memory") == 0)
        return openInLittleMemory(argv[2], std::atoi(argv[3]));
#endif
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    QTEST_DISABLE_KEYPAD_NAVIGATION
    FilesTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_files.moc"
