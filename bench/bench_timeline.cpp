// The timeline of the real window with 100,000 rows: one paint at the
// widest zoom (every row in view), at a middle one and at the narrowest, and
// a hold dragged along it (each move of the pointer, and letting go, which
// is a step of the history), each beside a paint of a bare QWidget of the
// same size measured in the same run. Target: every figure within a frame
// (16 ms).
//
//   bench_timeline [rows (default 100000)] [paints per figure (default 200)]

#include "BenchSupport.h"
#include "DotList.h"

#include "ListSupport.h"
#include "WindowSupport.h"

#include "show/TimelineView.h"

#include <QPainter>
#include <QTemporaryDir>

#include <cstring>

using namespace lumiplex_bench;
using namespace lumiplex_test;

namespace {

// The floor: a widget that paints its background and nothing else.
class BareWidget : public QWidget
{
protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter p(this);
        p.fillRect(event->rect(), QColor(0x20, 0x22, 0x26));
    }
};

// Milliseconds of `runs` runs of `work`: the median and the 90th percentile
// (on a shared machine the slowest runs are other programs' time slices).
struct Figure
{
    double median;
    double p90;
};
Figure timeMs(int runs, const std::function<void()> &work)
{
    std::vector<double> ms;
    ms.reserve(static_cast<std::size_t>(runs));
    for (int i = 0; i < runs; ++i)
        ms.push_back(1000 * secondsOf(work));
    return {percentile(ms, 0.5), percentile(ms, 0.9)};
}

void press(QWidget *target, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint at)
{
    QMouseEvent event(type, QPointF(at), target->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

} // namespace

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const int rows = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 100000;
    const int runs = argc > 2 ? std::max(10, std::atoi(argv[2])) : 200;
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    int qtArgc = 1;
    QApplication app(qtArgc, argv);

    QTemporaryDir dir;
    const QString path = dir.filePath("list.ll");
    if (!writeDotList(path, rows))
        return 1;

    auto window = openWindow();
    if (!window)
        return 1;
    auto dialog = answerFileDialog(path);
    click(*window, "ButtonLoadList");
    if (!dialog->answered() || elementList(*window)->count() != rows)
        return 2;
    typeInto(*window, "EditFPS", "30");
    auto *view = widget<TimelineView>(*window, "Timeline");
    QApplication::processEvents();
    const std::int64_t extent = view->ExtentUs();
    if (view->Plan().Rows() != rows)
        return 3;
    BareWidget bare;
    bare.resize(view->size());
    bare.show();
    if (!QTest::qWaitForWindowExposed(&bare))
        return 4;

    std::printf("%d rows at 30 FPS, a timeline of %d x %d pixels; median and p90 of %d paints (repaint():\n"
                "the whole widget, offscreen), beside the same of a bare QWidget that fills its background\n",
                rows, view->width(), view->height(), runs);
    const Figure floor = timeMs(runs, [&] { bare.repaint(); });
    std::printf("  %-44s %8.3f ms  p90 %7.3f ms\n", "bare QWidget (floor)", floor.median, floor.p90);
    double slowest = 0;
    auto report = [&](const char *what, const Figure &figure) {
        std::printf("  %-44s %8.3f ms  p90 %7.3f ms  %7.1f x floor\n", what, figure.median, figure.p90,
                    figure.median / floor.median);
        slowest = std::max(slowest, figure.p90);
    };
    struct Zoom
    {
        const char *name;
        std::int64_t spanUs;
    };
    const Zoom zooms[] = {{"widest: the whole show", extent},
                          {"middle: 1,000 rows in view", 1000 * 1'000'000LL / 30},
                          {"narrowest: 4 rows in view", 4 * 1'000'000LL / 30}};
    for (const Zoom &zoom : zooms) {
        view->SetView(extent / 2 - zoom.spanUs / 2, zoom.spanUs);
        report(zoom.name, timeMs(runs, [&] { view->repaint(); }));
    }

    // A hold dragged at the narrowest zoom: the right edge of the block in
    // the middle of the view, one step further and back, over and over.
    const TimelineView::Block block = view->BlockAt(view->width() / 2);
    const QRect rect = view->BlockRect(block);
    const int step = rect.width();
    const QPoint edge(rect.left() + rect.width(), view->height() / 2);
    press(view, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, edge);
    int moves = 0;
    const Figure move = timeMs(runs, [&] {
        const QPoint to = edge + QPoint(++moves % 2 ? step : 0, 0);
        press(view, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, to);
        view->repaint();
    });
    press(view, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, edge);
    report("hold drag: a move and its paint", move);
    // Letting go is a step of the history, after which the rows are laid
    // out again (the list and the status bar too): timed over a few drags.
    // The edge goes one step out and back in turn: a drag of its own each time.
    int dragged = 0;
    const Figure release = timeMs(std::max(runs / 10, 6) / 2 * 2, [&] {
        const QPoint from = edge + QPoint(dragged % 2 ? step : 0, 0);
        const QPoint to = edge + QPoint(dragged % 2 ? 0 : step, 0);
        press(view, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, from);
        press(view, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, to);
        press(view, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, to);
        QApplication::processEvents();
        view->repaint();
        ++dragged;
    });
    report("hold drag: letting go (a step), laid out again", release);
    const int held = int(view->Plan().FirstStep(block.row + 1) - view->Plan().FirstStep(block.row));
    if (dragged == 0 || held != 1)
        return 5;
    std::printf("target: within a frame (16 ms) at any zoom and while dragging, p90: %s (slowest p90 %.3f ms)\n",
                slowest <= 16 ? "met" : "NOT met", slowest);
    return 0;
}
