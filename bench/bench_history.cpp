// The history and the row commands on a list of 100,000 rows in the real
// window, each beside "Load list" of the same rows measured in the same
// process: Clear list and its Undo, Paste of all the rows, and moving 10,000
// selected rows (Alt+Down, and a drop at the end of the list).
// Each round runs in a fresh process.
//
//   bench_history [rounds (default 3)] [rows (default 100000)]
//   bench_history --child <file> <rows>   (one round)

#include "BenchSupport.h"
#include "DotList.h"

#include "WindowSupport.h"

#include "history/SequenceEditing.h"

#include <QClipboard>
#include <QMimeData>
#include <QTemporaryDir>

#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace lumiplex_bench;
using namespace lumiplex_test;

static const char *const kNames[] = {"load", "clear", "undo", "paste", "altdown", "drop"};
constexpr int kFigures = 6;

static int runChild(char **argv)
{
    const QString path = QString::fromLocal8Bit(argv[2]);
    const int rows = std::atoi(argv[3]);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    MainApp window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    window.activateWindow();   // the keys are the window's shortcuts
    if (!QTest::qWaitForWindowActive(&window))
        return 1;
    auto *list = widget<QListWidget>(window, "List");
    auto settle = [] { QApplication::processEvents(); };
    double figures[kFigures] = {};

    auto dialog = answerFileDialog(path);
    figures[0] = secondsOf([&] { click(window, "ButtonLoadList"); settle(); });
    if (!dialog->answered() || list->count() != rows)
        return 2;
    // The list is as loaded, so Clear list asks nothing.
    figures[1] = secondsOf([&] { click(window, "ButtonClearList"); settle(); });
    if (list->count() != 0)
        return 3;
    figures[2] = secondsOf([&] { click(window, "ButtonUndo"); settle(); });
    if (list->count() != rows)
        return 4;

    // All rows to the clipboard, then pasted after the last row.
    window.activateWindow();   // as the desktop does when the file dialog closes
    if (!QTest::qWaitForWindowActive(&window))
        return 1;
    list->setFocus();
    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    list->setCurrentRow(rows - 1, QItemSelectionModel::ClearAndSelect);
    figures[3] = secondsOf([&] { QTest::keyClick(list, Qt::Key_V, Qt::ControlModifier); settle(); });
    if (list->count() != 2 * rows)
        return 5;

    // 10,000 rows from the middle of the first half selected.
    const int first = rows / 2 - 5000;
    list->setCurrentRow(first, QItemSelectionModel::ClearAndSelect);
    list->selectionModel()->select(
        QItemSelection(list->model()->index(first, 0), list->model()->index(first + 9999, 0)),
        QItemSelectionModel::ClearAndSelect);
    figures[4] = secondsOf([&] { QTest::keyClick(list, Qt::Key_Down, Qt::AltModifier); settle(); });
    if (!list->item(first + 1)->isSelected() || list->item(first)->isSelected())
        return 6;
    // Dropped below the last row, as a drag there does.
    figures[5] = secondsOf([&] {
        std::unique_ptr<QMimeData> data(SequenceEditing::RowsDragData(list));
        const QRect last = list->visualItemRect(list->item(list->count() - 1));
        list->scrollToBottom();
        settle();
        const QRect shown = list->visualItemRect(list->item(list->count() - 1));
        const QPoint at(shown.center().x(), shown.bottom() - 1);
        (void)last;
        QDragEnterEvent enter(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &enter);
        QDragMoveEvent move(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &move);
        QDropEvent drop(at, Qt::MoveAction, data.get(), Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &drop);
        settle();
    });
    if (!list->item(list->count() - 1)->isSelected()) {
        std::fprintf(stderr, "drop: %d rows, current %d, %d selected\n", int(list->count()), list->currentRow(),
                     int(list->selectionModel()->selectedRows().size()));
        return 7;
    }
    for (double f : figures)
        std::printf("%.6f ", f);
    std::printf("\n");
    return 0;
}

static std::vector<double> timeChild(const QString &path, int rows)
{
    std::string text;
    if (!runSelf({"bench_history", "--child", path.toStdString(), std::to_string(rows)}, &text)) {
        std::printf("round failed\n");
        std::exit(1);
    }
    std::vector<double> figures;
    for (const QString &f : QString::fromStdString(text).split(u' ', Qt::SkipEmptyParts))
        figures.push_back(f.toDouble());
    return figures;
}

int main(int argc, char **argv)
{
    if (argc > 3 && std::strcmp(argv[1], "--child") == 0)
        return runChild(argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int rows = argc > 2 ? std::max(20000, std::atoi(argv[2])) : 100000;
    QTemporaryDir dir;
    const QString path = dir.filePath("list.ll");
    if (!writeDotList(path, rows))
        return 1;

    std::vector<std::vector<double>> all(kFigures);
    for (int r = 0; r < rounds; ++r) {
        const std::vector<double> figures = timeChild(path, rows);
        for (int i = 0; i < kFigures && i < int(figures.size()); ++i)
            all[static_cast<std::size_t>(i)].push_back(figures[static_cast<std::size_t>(i)]);
    }
    const double load = percentile(all[0], 0.5);
    std::printf("%d rows, median of %d rounds, each in a fresh process; seconds from the key or click until the\n"
                "list is laid out again; floor: Load list of the same rows in the same process\n",
                rows, rounds);
    const char *what[] = {"Load list (floor)", "Clear list", "Undo of Clear list", "Paste of all rows",
                          "Alt+Down of 10,000 rows", "drop of 10,000 rows at the end"};
    for (int i = 0; i < kFigures; ++i) {
        const double s = percentile(all[static_cast<std::size_t>(i)], 0.5);
        std::printf("  %-32s %8.3f s   %5.2f x Load list%s\n", what[i], s, s / load,
                    (i == 1 || i == 2) ? "   (target <= 1.5)" : "");
    }
    (void)kNames;
    return 0;
}
