// Writes <folder>/lumiplex.png, the README's picture of the main window: a
// few elements made with "New", one of them selected, a line drawn in it
// with the tool "On" and its hold set to 3 (the timeline shows it), all by
// the same clicks, strokes and keys a user makes.
#include "WindowSupport.h"

#include <QDir>
#include <QListWidget>

#include <cstdio>

using namespace lumiplex_test;

namespace {

// One stroke with the left button from cell `from` to cell `to`, through
// every cell between.
void stroke(QWidget &window, int from, int to)
{
    QWidget *view = strip(window);
    sendMouse(view, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, cellPoint(from));
    for (int cell = from + 1; cell <= to; ++cell)
        sendMouse(view, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, cellPoint(cell));
    sendMouse(view, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, cellPoint(to));
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
        return 2;
    }
    // No display needed, and the same picture whatever desktop runs this.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    auto window = openWindow();
    if (!window) {
        std::fprintf(stderr, "the window did not show\n");
        return 1;
    }
    typeInto(*window, "EditCount", QStringLiteral("6"));
    click(*window, "ButtonNew");

    auto *list = widget<QListWidget>(*window, "List");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualItemRect(list->item(2)).center());
    click(*window, "RadioEditToolOn");
    const std::initializer_list<std::pair<int, int>> lit = {{6, 17}, {26, 31}, {44, 55}, {68, 73}, {82, 93}};
    for (auto [from, to] : lit)
        stroke(*window, from, to);
    // The strip shows a change at its next tick; on a busy machine that may take a while.
    const QString drawn = lineWith(lit);
    for (int tries = 0; shownLine(*window) != drawn; ++tries) {
        if (tries == 100) {
            std::fprintf(stderr, "the strip does not show the line drawn\n");
            return 1;
        }
    }

    typeInto(*window, "EditHold", QStringLiteral("3"));
    QTest::keyClick(widget<QLineEdit>(*window, "EditHold"), Qt::Key_Return);
    list->setFocus();
    QTest::qWait(20);   // the timeline and the status bar lay the new hold out

    const QString file = QDir(QString::fromLocal8Bit(argv[1])).filePath(QStringLiteral("lumiplex.png"));
    if (!QDir().mkpath(QString::fromLocal8Bit(argv[1])) || !window->grab().save(file)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return 1;
    }
    std::printf("%s\n", qPrintable(file));
    return 0;
}
