// Whole "Load list" and "Load Image" into the real window, for growing
// lists, beside inserting the same number of rows into a bare QListWidget.

#include "BenchSupport.h"

#include "../tests/TestSupport.h"

#include "elements/LaserListFile.h"

#include <QTemporaryDir>

using namespace lumiplex_bench;
using namespace lumiplex_test;

static QListWidget *rowsOf(MainApp &window) { return widget<QListWidget>(window, "List"); }

static double loadThrough(MainApp &window, const char *button, const QString &path, int expectRows)
{
    auto dialog = answerFileDialog(path);
    // Until the rows are laid out and painted, as the user sees them.
    const double s = secondsOf([&] {
        click(window, button);
        QApplication::processEvents();
    });
    if (!dialog->answered() || rowsOf(window)->count() != expectRows) {
        std::printf("load of %s failed (%d rows)\n", qPrintable(path), int(rowsOf(window)->count()));
        std::exit(1);
    }
    return s;
}



int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    std::printf("%-10s %12s %14s %16s\n", "rows", "Load list s", "Load Image s", "bare insert s");
    const int most = argc > 1 ? std::atoi(argv[1]) : 1000000;   // a smaller run for profiling
    for (int rows : {10000, 100000, 1000000}) {
        if (rows > most)
            break;
        std::vector<ListEntry> list(rows);
        for (int i = 0; i < rows; ++i) {
            list[i].name = QStringLiteral("Element") + QString::number(i);
            list[i].cells.fill(0);
            list[i].cells[i % 100] = 1;
        }
        const QString llPath = dir.filePath(QString("list%1.ll").arg(rows));
        {
            QFile f(llPath);
            f.open(QIODevice::WriteOnly);
            f.write(FormatLaserList(list));
        }
        MainApp window;
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return 1;
        const double loadList = loadThrough(window, "ButtonLoadList", llPath, rows);

        // Images above 256 MB decoded exceed Qt's reader limit; 1,000,000 rows would be 400 MB.
        double loadImage = -1;
        if (rows <= 100000) {
            QImage image(100, rows, QImage::Format_RGB32);
            image.fill(Qt::white);
            for (int y = 0; y < rows; ++y)
                image.setPixel(y % 100, y, qRgb(0, 0, 0));
            const QString pngPath = dir.filePath(QString("image%1.png").arg(rows));
            image.save(pngPath);
            loadImage = loadThrough(window, "ButtonLoadImage", pngPath, rows);
        }

        QListWidget bare;
        bare.resize(126, 466);
        bare.show();
        const double insert = secondsOf([&] {
            for (int i = 0; i < rows; ++i) {
                auto *item = new QListWidgetItem(list[i].name);
                bare.insertItem(bare.count(), item);
            }
            QApplication::processEvents();
        });
        if (loadImage < 0)
            std::printf("%-10d %12.3f %14s %16.3f\n", rows, loadList, "-", insert);
        else
            std::printf("%-10d %12.3f %14.3f %16.3f\n", rows, loadList, loadImage, insert);
        std::fflush(stdout);
    }
    return 0;
}
