// "Load list" and "Load Image" of large lists into the real window, beside a
// bare QListWidget of the same size filled with the same rows. Each load
// runs in a fresh process of its own, so none inherits another's memory, and
// is timed from the click until the rows are laid out and painted; beside
// it, the longest the window's thread went without running a 10 ms timer.
//
//   bench_window_load [rounds (default 3)] [most rows (default 100000; 1000000
//                     adds a list and an image of a million rows, which takes
//                     minutes)]
//   bench_window_load --child list|image|bare <file> <rows>   (one load)

#include "BenchSupport.h"
#include "DotList.h"

#include "WindowSupport.h"


#include <QTemporaryDir>

#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace lumiplex_bench;
using namespace lumiplex_test;

// ---- One load, in a process of its own --------------------------------------

static QString rowName(const char *kind, int i)
{
    return QString::fromLatin1(kind) + QString::number(i);
}

static int runChild(char **argv)
{
    const char *kind = argv[2];
    const QString path = QString::fromLocal8Bit(argv[3]);
    const int rows = std::atoi(argv[4]);
    // Qt's start-up notes (XDG_RUNTIME_DIR, size hints) would bury the figures.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    MainApp window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    auto *list = widget<QListWidget>(window, "List");
    double seconds = 0;
    double longestGap = 0;
    if (std::strcmp(kind, "bare") == 0) {
        // The rows the file holds, made up front, as a parser would have them.
        const char *prefix = path.endsWith(QLatin1String(".png")) ? "Row" : "Element";
        std::vector<QString> names(static_cast<std::size_t>(rows));
        for (int i = 0; i < rows; ++i)
            names[static_cast<std::size_t>(i)] = rowName(prefix, i);
        QListWidget bare;
        bare.resize(list->size());
        bare.show();
        if (!QTest::qWaitForWindowExposed(&bare))
            return 1;
        seconds = secondsOf([&] {
            for (int i = 0; i < rows; ++i)
                bare.insertItem(bare.count(), new QListWidgetItem(names[static_cast<std::size_t>(i)]));
            QApplication::processEvents();
        });
    } else {
        auto dialog = answerFileDialog(path);
        // How long the window's thread went without running its timers
        // while the file was read: a 10 ms timer's longest gap.
        QTimer tick;
        tick.setInterval(10);
        Clock::time_point last;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const auto now = Clock::now();
            if (last != Clock::time_point())
                longestGap = std::max(longestGap, std::chrono::duration<double>(now - last).count());
            last = now;
        });
        tick.start();
        seconds = secondsOf([&] {
            click(window, std::strcmp(kind, "list") == 0 ? "ButtonLoadList" : "ButtonLoadImage");
            QApplication::processEvents();
        });
        tick.stop();
        const double sinceLast = std::chrono::duration<double>(Clock::now() - last).count();
        longestGap = std::max(longestGap, sinceLast);
        if (!dialog->answered() || list->count() != rows) {
            std::fprintf(stderr, "load of %s failed (%d rows)\n", qPrintable(path), int(list->count()));
            return 1;
        }
    }
    std::printf("%.6f %.6f\n", seconds, longestGap);
    return 0;
}

// ---- The runner -----------------------------------------------------------------

struct Load
{
    double seconds = 0;
    double pause = 0;   // the window thread's longest pause meanwhile
};

static Load timeChild(const char *kind, const QString &path, int rows)
{
    std::string text;
    Load load;
    if (!runSelf({"bench_window_load", "--child", kind, path.toStdString(), std::to_string(rows)}, &text)
        || std::sscanf(text.c_str(), "%lf %lf", &load.seconds, &load.pause) < 1) {
        std::printf("%s load of %d rows failed\n", kind, rows);
        std::exit(1);
    }
    return load;
}

static double median(std::vector<double> v)
{
    return percentile(std::move(v), 0.5);
}

int main(int argc, char **argv)
{
    if (argc > 4 && std::strcmp(argv[1], "--child") == 0)
        return runChild(argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int most = argc > 2 ? std::atoi(argv[2]) : 100000;
    QTemporaryDir dir;

    std::printf("seconds from the click until the rows are laid out and painted; each load in a fresh process;\n"
                "pause: the longest the window's thread went without running a 10 ms timer meanwhile;\n"
                "bare: a QListWidget of the same size filled with the same names; target: ratio <= 1.5\n");
    for (int rows : {10000, 100000, 1000000}) {
        if (rows > most)
            break;
        const QString llPath = dir.filePath(QString("list%1.ll").arg(rows));
        if (!writeDotList(llPath, rows))
            return 1;
        // A million rows decode to 400 MB, beyond Qt's own 256 MB limit:
        // Load Image raises it to what memory holds.
        QString pngPath;
        {
            QImage image(100, rows, QImage::Format_RGB32);
            image.fill(Qt::white);
            for (int y = 0; y < rows; ++y)
                image.setPixel(y % 100, y, qRgb(0, 0, 0));
            pngPath = dir.filePath(QString("image%1.png").arg(rows));
            if (!image.save(pngPath))
                return 1;
        }

        std::printf("\n%d rows\n%-6s %10s %7s %10s %7s | %10s %7s %10s %7s\n", rows, "round", "Load list", "pause",
                    "bare", "ratio", "Load Image", "pause", "bare", "ratio");
        std::vector<double> listRatios, imageRatios, lists, images, bareLists, bareImages, listPauses, imagePauses;
        for (int round = 1; round <= rounds; ++round) {
            const Load loadList = timeChild("list", llPath, rows);
            const double bareList = timeChild("bare", llPath, rows).seconds;
            lists.push_back(loadList.seconds);
            listPauses.push_back(loadList.pause);
            bareLists.push_back(bareList);
            listRatios.push_back(loadList.seconds / bareList);
            std::printf("%-6d %10.3f %7.3f %10.3f %7.2f |", round, loadList.seconds, loadList.pause, bareList,
                        loadList.seconds / bareList);
            const Load loadImage = timeChild("image", pngPath, rows);
            const double bareImage = timeChild("bare", pngPath, rows).seconds;
            images.push_back(loadImage.seconds);
            imagePauses.push_back(loadImage.pause);
            bareImages.push_back(bareImage);
            imageRatios.push_back(loadImage.seconds / bareImage);
            std::printf(" %10.3f %7.3f %10.3f %7.2f\n", loadImage.seconds, loadImage.pause, bareImage,
                        loadImage.seconds / bareImage);
            std::fflush(stdout);
        }
        std::printf("%-6s %10.3f %7.3f %10.3f %7.2f | %10.3f %7.3f %10.3f %7.2f\n", "median", median(lists),
                    median(listPauses), median(bareLists), median(listRatios), median(images), median(imagePauses),
                    median(bareImages), median(imageRatios));
    }
    return 0;
}
