// "Export ILDA…": the frames each step of a pass lasts at the rate picked,
// and the file read back with a reader of the test's own (headers, points,
// colours, blanking, the last point, frame numbers and totals, the closing
// header); then the export as a user runs it, dialogs answered.

#include "TestSupport.h"

#include "elements/Element.h"
#include "elements/ListRows.h"
#include "export/IldaExport.h"
#include "export/IldaFile.h"
#include "show/ShowDocument.h"

#include <QBuffer>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMainWindow>
#include <QTest>

using namespace lumiplex_test;

Q_DECLARE_METATYPE(std::vector<std::int64_t>)

namespace {

LinePattern lineWith(std::initializer_list<int> lit)
{
    LinePattern line{};
    for (int dot : lit)
        line[static_cast<std::size_t>(dot)] = 1;
    return line;
}

// A window of its own over a show's document: rows lighting these dots,
// held as given, at this rate.
struct ExportWindow
{
    ExportWindow(const std::vector<std::pair<LinePattern, int>> &rows, int fps)
    {
        for (const auto &[line, hold] : rows) {
            Element *element = elements.Append(CreateElement());
            *element->pattern = line;
            element->hold = hold;
            list.addItem(element->item);
        }
        doc.SetFpsText(QString::number(fps));
        window.statusBar();
        window.show();
    }
    QMainWindow window;
    QListWidget list;
    ElementList elements;
    ListRows rows{list, elements};
    ShowDocument doc{rows};
    IldaExport exporter{{&window, window.statusBar(), nullptr}, doc};
};

struct ReadPoint
{
    int x = 0;
    int y = 0;
    bool last = false;
    bool blanked = false;
    int otherStatusBits = 0;
    std::uint32_t rgb = 0;
};

struct ReadFrame
{
    QByteArray signature;   // "ILDA" and three zero bytes
    int format = -1;
    QByteArray name;
    QByteArray company;
    int number = -1;
    int total = -1;
    int projector = -1;
    int reserved = -1;
    std::vector<ReadPoint> points;
};

int u16(const QByteArray &bytes, int at)
{
    return static_cast<unsigned char>(bytes[at]) << 8 | static_cast<unsigned char>(bytes[at + 1]);
}

// The file as ILDA's sections: a header, then as many 8-byte format 5
// records as it says. The section with no records (the end) is the last
// one; `trailing` counts anything after it.
struct ReadFile
{
    std::vector<ReadFrame> frames;   // the end's header included, last
    bool ok = false;
    int trailing = 0;
};

ReadFile readIlda(const QByteArray &bytes)
{
    ReadFile file;
    int at = 0;
    while (at + 32 <= bytes.size()) {
        ReadFrame frame;
        frame.signature = bytes.mid(at, 7);
        frame.format = static_cast<unsigned char>(bytes[at + 7]);
        frame.name = bytes.mid(at + 8, 8);
        frame.company = bytes.mid(at + 16, 8);
        const int records = u16(bytes, at + 24);
        frame.number = u16(bytes, at + 26);
        frame.total = u16(bytes, at + 28);
        frame.projector = static_cast<unsigned char>(bytes[at + 30]);
        frame.reserved = static_cast<unsigned char>(bytes[at + 31]);
        at += 32;
        if (frame.format != 5 || at + records * 8 > bytes.size())
            return file;
        for (int i = 0; i < records; ++i, at += 8) {
            ReadPoint point;
            point.x = static_cast<std::int16_t>(u16(bytes, at));
            point.y = static_cast<std::int16_t>(u16(bytes, at + 2));
            const int status = static_cast<unsigned char>(bytes[at + 4]);
            point.last = status & 0x80;
            point.blanked = status & 0x40;
            point.otherStatusBits = status & 0x3f;
            const auto b = static_cast<unsigned char>(bytes[at + 5]);
            const auto g = static_cast<unsigned char>(bytes[at + 6]);
            const auto r = static_cast<unsigned char>(bytes[at + 7]);
            point.rgb = std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | b;
            frame.points.push_back(point);
        }
        file.frames.push_back(frame);
        if (records == 0) {
            file.ok = true;
            file.trailing = static_cast<int>(bytes.size()) - at;
            return file;
        }
    }
    return file;
}

// The dots of a frame as the test reads them: lit where a point is not blanked.
LinePattern litDots(const ReadFrame &frame)
{
    LinePattern line{};
    for (std::size_t i = 0; i < frame.points.size() && i < line.size(); ++i)
        line[i] = frame.points[i].blanked ? 0 : 1;
    return line;
}

QByteArray writeToBytes(const std::vector<IldaStep> &steps, int fps, std::uint32_t color)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QString error;
    const IldaWriteResult result = WriteIldaFile(buffer, steps, fps, color, {}, &error);
    if (result != IldaWriteResult::Written)
        qWarning("not written: %s", qPrintable(error));
    return buffer.data();
}

} // namespace

class IldaTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { isolateUserFiles(); }

    void frameCounts_data()
    {
        QTest::addColumn<std::vector<std::int64_t>>("durationsUs");
        QTest::addColumn<int>("fps");
        QTest::addColumn<std::vector<std::int64_t>>("frames");
        // Rows held 1, 2 and 1 steps at 10 FPS.
        QTest::newRow("1,2,1 at 10 FPS to 30") << std::vector<std::int64_t>{100'000, 200'000, 100'000} << 30
                                               << std::vector<std::int64_t>{3, 6, 3};
        QTest::newRow("the same rate") << std::vector<std::int64_t>{100'000, 200'000, 100'000} << 10
                                       << std::vector<std::int64_t>{1, 2, 1};
        // 50 ms at 30 FPS is a frame and a half: the halves land on every
        // other step, and the file is as long as the pass.
        QTest::newRow("rounding carried") << std::vector<std::int64_t>(7, 50'000) << 30
                                          << std::vector<std::int64_t>{2, 1, 2, 1, 2, 1, 2};
        QTest::newRow("thirds of a second at 30") << std::vector<std::int64_t>(3, 33'333) << 30
                                                  << std::vector<std::int64_t>{1, 1, 1};
        // Shorter than a frame: still one, and the next step makes up for it.
        QTest::newRow("short step kept") << std::vector<std::int64_t>{10'000, 100'000} << 30
                                         << std::vector<std::int64_t>{1, 2};
        QTest::newRow("every step shorter than a frame") << std::vector<std::int64_t>(4, 5'000) << 30
                                                         << std::vector<std::int64_t>{1, 1, 1, 1};
        QTest::newRow("a long hold") << std::vector<std::int64_t>{3'600'000'000} << 30
                                     << std::vector<std::int64_t>{108'000};
    }
    void frameCounts()
    {
        QFETCH(std::vector<std::int64_t>, durationsUs);
        QFETCH(int, fps);
        std::vector<IldaStep> steps;
        for (std::int64_t us : durationsUs)
            steps.push_back({LinePattern{}, us});
        QTEST(IldaFrameCounts(steps, fps), "frames");
    }

    // Every byte a reader looks at: the steps' lines frame after frame,
    // each 100 points left to right on the middle line, lit ones in the
    // colour, dark ones blanked and black, the last point marked.
    void fileReadBack()
    {
        const LinePattern a = lineWith({0, 1, 50, 99});
        const LinePattern b = lineWith({10});
        const LinePattern dark{};
        const std::vector<IldaStep> steps{{a, 100'000}, {b, 200'000}, {dark, 100'000}};
        const QByteArray bytes = writeToBytes(steps, 30, 0x20c0f0);
        QCOMPARE(bytes.size(), 12 * (32 + 800) + 32);
        const ReadFile file = readIlda(bytes);
        QVERIFY(file.ok);
        QCOMPARE(file.trailing, 0);
        QCOMPARE(int(file.frames.size()), 13);
        for (int n = 0; n < 12; ++n) {
            const ReadFrame &frame = file.frames[static_cast<std::size_t>(n)];
            QCOMPARE(frame.signature, QByteArray("ILDA\0\0\0", 7));
            QCOMPARE(frame.format, 5);
            QCOMPARE(frame.company, QByteArray("Lumiplex"));
            QCOMPARE(frame.name, QByteArray(8, '\0'));
            QCOMPARE(frame.number, n);
            QCOMPARE(frame.total, 12);
            QCOMPARE(frame.projector, 0);
            QCOMPARE(frame.reserved, 0);
            QCOMPARE(int(frame.points.size()), 100);
            QCOMPARE(litDots(frame), n < 3 ? a : n < 9 ? b : dark);
            for (int i = 0; i < 100; ++i) {
                const ReadPoint &point = frame.points[static_cast<std::size_t>(i)];
                QCOMPARE(point.y, 0);
                QCOMPARE(point.last, i == 99);
                QCOMPARE(point.otherStatusBits, 0);
                QCOMPARE(point.rgb, point.blanked ? 0u : 0x20c0f0u);
                if (i > 0)
                    QVERIFY(point.x > frame.points[static_cast<std::size_t>(i - 1)].x);
            }
            QCOMPARE(frame.points.front().x, -32767);
            QCOMPARE(frame.points.back().x, 32767);
        }
        // The closing header: no points.
        const ReadFrame &end = file.frames.back();
        QCOMPARE(end.signature, QByteArray("ILDA\0\0\0", 7));
        QCOMPARE(end.format, 5);
        QVERIFY(end.points.empty());
        QCOMPARE(end.total, 12);
    }

    // The dots sit evenly across the whole width.
    void pointsEvenlySpaced()
    {
        for (int dot = 1; dot < 100; ++dot) {
            const int step = IldaPointX(dot) - IldaPointX(dot - 1);
            QVERIFY2(step == 661 || step == 662, qPrintable(QString::number(step)));
        }
        QCOMPARE(IldaPointX(0), -IldaPointX(99));
        QCOMPARE(IldaPointX(49), -IldaPointX(50));
    }

    void tooLongForOneFile()
    {
        // 65,536 frames at 30 FPS: one more than frame numbers can count.
        const std::vector<IldaStep> steps{{lineWith({1}), 65'536 * 1'000'000LL / 30}};
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QString error;
        QCOMPARE(WriteIldaFile(buffer, steps, 30, 0xff0000, {}, &error), IldaWriteResult::TooLong);
        QCOMPARE(error, QStringLiteral("At 30 frames a second the show is 65536 frames long; an ILDA file holds at most 65535."));
        QCOMPARE(buffer.size(), 0);
        // One frame fewer fits exactly.
        const std::vector<IldaStep> fits{{lineWith({1}), 65'535 * 1'000'000LL / 30}};
        const ReadFile file = readIlda(writeToBytes(fits, 30, 0xff0000));
        QVERIFY(file.ok);
        QCOMPARE(int(file.frames.size()), 65'536);
        QCOMPARE(file.frames[65'534].number, 65'534);
        QCOMPARE(file.frames[65'534].total, 65'535);
    }

    void canceledPartWay()
    {
        const std::vector<IldaStep> steps{{lineWith({1}), 60'000'000}};   // 1800 frames
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QString error;
        std::int64_t lastDone = -1;
        const IldaWriteResult result = WriteIldaFile(
            buffer, steps, 30, 0xff0000,
            [&](std::int64_t done, std::int64_t total) {
                lastDone = done;
                return total == 1800 && done < 500;
            },
            &error);
        QCOMPARE(result, IldaWriteResult::Canceled);
        QVERIFY(lastDone >= 500 && lastDone < 1800);
    }

    // As a user exports: the rate and colour asked (what is wrong with
    // them said), the file chosen, the file written whole; the rate and
    // colour offered again next time.
    void exportAsAUser()
    {
        QTemporaryDir dir;
        // Rows held 1 and 2 at 10 FPS: steps of 100 and 200 ms.
        ExportWindow w({{lineWith({2}), 1}, {lineWith({3}), 2}}, 10);
        w.doc.SetPath(dir.filePath(QStringLiteral("show.ll")));
        IldaExport &exporter = w.exporter;
        QMainWindow &window = w.window;

        QString problemSeen;
        bool okWhileWrong = true;
        auto rate = std::make_unique<ModalAnswer>([&](QWidget *modal) {
            QCOMPARE(modal->objectName(), QStringLiteral("DialogIldaExport"));
            QCOMPARE(widget<QLineEdit>(*modal, "EditIldaFps")->text(), QStringLiteral("30"));
            QCOMPARE(widget<QLineEdit>(*modal, "EditIldaColor")->text(), QStringLiteral("#ff0000"));
            typeInto(*modal, "EditIldaFps", QStringLiteral("0"));
            problemSeen = widget<QLabel>(*modal, "LabelIldaProblem")->text();
            okWhileWrong = modal->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->isEnabled();
            typeInto(*modal, "EditIldaFps", QStringLiteral("20"));
            typeInto(*modal, "EditIldaColor", QStringLiteral("#00ff00"));
            modal->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        });
        const QString path = dir.filePath(QStringLiteral("show.ild"));
        QString filter;
        auto file = answerFileDialog(path, &filter);
        exporter.Export();
        QVERIFY(rate->answered());
        QCOMPARE(problemSeen, QStringLiteral("The rate is a whole number of frames a second from 1 to 1000."));
        QVERIFY(!okWhileWrong);
        QCOMPARE(filter, QStringLiteral("ILDA file (*.ild)"));
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const ReadFile read = readIlda(written.readAll());
        written.close();   // Windows removes no file that is open
        QVERIFY(read.ok);
        QCOMPARE(int(read.frames.size()), 2 + 4 + 1);
        QCOMPARE(litDots(read.frames[0]), lineWith({2}));
        QCOMPARE(litDots(read.frames[5]), lineWith({3}));
        QCOMPARE(read.frames[0].points[2].rgb, 0x00ff00u);
        QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Exported 6 frames at 20 FPS (0:00.300) to show.ild"));
        QVERIFY(QDir(dir.path()).entryList(QDir::Files).size() == 1);   // no half-written file beside it

        // Next time: the rate and colour as left; Cancel writes nothing.
        QString offered;
        auto again = std::make_unique<ModalAnswer>([&](QWidget *modal) {
            offered = widget<QLineEdit>(*modal, "EditIldaFps")->text() + u' '
                + widget<QLineEdit>(*modal, "EditIldaColor")->text();
            modal->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->click();
        });
        QVERIFY(QFile::remove(path));
        exporter.Export();
        QCOMPARE(offered, QStringLiteral("20 #00ff00"));
        QVERIFY(!QFile::exists(path));
    }

    // Too long at the rate picked: said before any file is chosen, and the
    // rate asked again.
    void tooLongSaidAtOnce()
    {
        QTemporaryDir dir;
        ExportWindow w({}, 30);
        IldaExport &exporter = w.exporter;
        QMainWindow &window = w.window;
        const std::vector<IldaStep> steps{{lineWith({2}), 3'600'000'000}};   // an hour
        int asked = 0;
        std::vector<std::unique_ptr<ModalAnswer>> answers;
        BoxRecorder boxes(&window);
        std::function<void()> answerRate = [&] {
            answers.push_back(std::make_unique<ModalAnswer>([&](QWidget *modal) {
                if (modal->objectName() != QLatin1String("DialogIldaExport"))
                    return;
                ++asked;
                typeInto(*modal, "EditIldaFps", asked == 1 ? QStringLiteral("30") : QStringLiteral("15"));
                if (asked == 1)
                    answerRate();
                modal->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
            }));
        };
        answerRate();
        const QString path = dir.filePath(QStringLiteral("hour.ild"));
        auto file = answerFileDialog(path);
        exporter.Export(steps);
        QCOMPARE(asked, 2);
        QCOMPARE(int(boxes.boxes.size()), 1);
        QCOMPARE(boxes.boxes[0].text, QStringLiteral("At 30 frames a second the show is 108000 frames long; an ILDA "
                                                     "file holds at most 65535. Choose a lower rate."));
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.size(), qint64(54'000) * 832 + 32);
    }

    void emptyListSaysSo()
    {
        ExportWindow w({}, 30);
        BoxRecorder boxes(&w.window);
        w.exporter.Export();
        QCOMPARE(int(boxes.boxes.size()), 1);
        QCOMPARE(boxes.boxes[0].text, QStringLiteral("The list is empty: there is nothing to export."));
    }
};

QTEST_MAIN(IldaTest)
#include "tst_ilda.moc"
