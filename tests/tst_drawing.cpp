#include "WindowSupport.h"

#include "editor/DrawScene.h"

#include <QRadioButton>

using namespace lumiplex_test;

// Strokes on the strip, written as a script of tokens:
//   P<c>/R<c>  left press/release at cell c      p<c>/r<c>  right press/release
//   M<c>       move with the left button held     D<c>       double click (as Qt 6 delivers it)
//   C F U      the Clear, Fill, Undo buttons      tT tO tF   the tools Toggle, On, Off
// Cells may lie outside 0..99 to go past the ends of the strip.
static void play(QWidget &window, const QString &script)
{
    QWidget *view = strip(window);
    Qt::MouseButtons held;
    for (const QString &token : script.split(u' ', Qt::SkipEmptyParts)) {
        const QChar op = token.at(0);
        if (op == u't') {
            const char *radio = token == QLatin1String("tT") ? "RadioEditToolToggle"
                              : token == QLatin1String("tO") ? "RadioEditToolOn" : "RadioEditToolOff";
            click(window, radio);
            continue;
        }
        if (op == u'C' || op == u'F' || op == u'U') {
            click(window, op == u'C' ? "ButtonClear" : op == u'F' ? "ButtonFill" : "ButtonUndo");
            continue;
        }
        const QPoint at = cellPoint(token.mid(1).toInt());
        switch (op.unicode()) {
        case 'P': held |= Qt::LeftButton; sendMouse(view, QEvent::MouseButtonPress, Qt::LeftButton, held, at); break;
        case 'R': held &= ~Qt::LeftButton; sendMouse(view, QEvent::MouseButtonRelease, Qt::LeftButton, held, at); break;
        case 'p': held |= Qt::RightButton; sendMouse(view, QEvent::MouseButtonPress, Qt::RightButton, held, at); break;
        case 'r': held &= ~Qt::RightButton; sendMouse(view, QEvent::MouseButtonRelease, Qt::RightButton, held, at); break;
        case 'M': sendMouse(view, QEvent::MouseMove, Qt::NoButton, held, at); break;
        case 'D':
            sendMouse(view, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, at);
            sendMouse(view, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, at);
            sendMouse(view, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, at);
            sendMouse(view, QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton, at);
            sendMouse(view, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, at);
            break;
        default: qFatal("bad token");
        }
    }
}

class DrawingTest : public QObject
{
    Q_OBJECT

private slots:
    void columnOfSceneX_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<int>("column");
        QTest::newRow("left edge") << 0.0 << 0;
        QTest::newRow("last unit of cell 0") << 7.99 << 0;
        QTest::newRow("first unit of cell 1") << 8.0 << 1;
        QTest::newRow("799.9") << 799.9 << 99;
        QTest::newRow("800 clamps") << 800.0 << 99;
        QTest::newRow("-7.9 truncates to 0") << -7.9 << 0;
        QTest::newRow("-8 clamps") << -8.0 << 0;
        QTest::newRow("far right") << 1e12 << 99;
        QTest::newRow("far left") << -1e12 << 0;
    }
    void columnOfSceneX()
    {
        QFETCH(double, x);
        QFETCH(int, column);
        QCOMPARE(ColumnAt(x), column);
    }

    void strokes_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("shown");
        QTest::newRow("press alone changes nothing") << "P30" << lineWith({});
        QTest::newRow("click") << "P30 R30" << lineWith({{30, 30}});
        QTest::newRow("move trails the pointer by one event") << "P10 M20" << lineWith({{10, 10}});
        QTest::newRow("drag right") << "P10 M15 M20 R20" << lineWith({{10, 20}});
        QTest::newRow("drag left") << "P20 M15 M10 R10" << lineWith({{10, 20}});
        QTest::newRow("drag out past the left end") << "P50 M-5 M-20 R-20" << lineWith({{0, 50}});
        QTest::newRow("drag out past the right end") << "P50 M110 M130 R130" << lineWith({{50, 99}});
        QTest::newRow("drag out and back") << "P10 M20 M15 R15" << lineWith({{10, 15}});
        QTest::newRow("toggle flips relative to the press") << "F P10 M20 R20" << lineWith({{0, 9}, {21, 99}});
        QTest::newRow("tool change mid-drag redraws the range")
            << "F P10 M20 M20 tO M20 R20" << lineWith({{0, 99}});
        QTest::newRow("off tool") << "F tF P10 M12 R12" << lineWith({{0, 9}, {13, 99}});
        QTest::newRow("on tool over lit cells") << "P5 M7 R7 tO P0 M9 R9" << lineWith({{0, 9}});
        QTest::newRow("right button alone") << "p30 r30" << lineWith({});
        QTest::newRow("right button mid-drag") << "P10 M20 p20 r20 M15 R15" << lineWith({{10, 15}});
        QTest::newRow("double click acts as one click") << "D40" << lineWith({{40, 40}});
        QTest::newRow("double click after a stroke") << "P10 M12 R12 D40" << lineWith({{10, 12}, {40, 40}});
        QTest::newRow("undo after drag") << "P10 M12 R12 P50 M60 R60 U" << lineWith({{10, 12}});
        // Undo goes back step by step: the first as the one-level Undo did, then further.
        QTest::newRow("a second undo goes one step further") << "P10 M12 R12 P50 M60 R60 U U" << lineWith({});
        QTest::newRow("undo after clear, then after fill") << "P10 M12 R12 F C U U" << lineWith({{10, 12}});
        QTest::newRow("a stroke that changes nothing is no step") << "F tO P10 M20 R20 U" << lineWith({});
        QTest::newRow("undo after clear") << "P10 M12 R12 C U" << lineWith({{10, 12}});
        QTest::newRow("undo after fill") << "P10 M12 R12 F U" << lineWith({{10, 12}});
        QTest::newRow("undo before any snapshot") << "U" << lineWith({});
        QTest::newRow("undo after a double click") << "P10 M12 R12 D40 U" << lineWith({{10, 12}});
    }
    void strokes()
    {
        QFETCH(QString, script);
        QFETCH(QString, shown);
        MainApp window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        click(window, "ButtonNew");
        play(window, script);
        QCOMPARE(shownLine(window), shown);
    }

    void withoutLineNothingHappens()
    {
        MainApp window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        play(window, "F P10 M20 R20 C U F");
        QCOMPARE(shownLine(window), lineWith({}));
        // The next line made starts dark and has no undo to pick up.
        click(window, "ButtonNew");
        play(window, "U");
        QCOMPARE(shownLine(window), lineWith({}));
    }

    // A show step or a row change can point the scene at another line in the
    // middle of a drag; the old line's snapshot must never land in the new one.
    // What the drag drew up to then is a step of the old line.
    void snapshotStaysWithItsLine()
    {
        MainApp window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        typeInto(window, "EditCount", "2");
        click(window, "ButtonNew");   // Element0, Element1; the scene is on Element1
        auto *list = widget<QListWidget>(window, "List");
        list->setCurrentRow(0);
        play(window, "F P10 M20");
        list->setCurrentRow(1);
        play(window, "M30 R30");
        QCOMPARE(shownLine(window), lineWith({}));   // the rest of the drag drew nothing
        list->setCurrentRow(0);
        QCOMPARE(shownLine(window), lineWith({{0, 9}, {11, 99}}));
        list->setCurrentRow(1);
        // Undo takes back the part of the drag, on the line it was drawn on.
        play(window, "U");
        QCOMPARE(list->currentRow(), 0);
        QCOMPARE(shownLine(window), lineWith({{0, 99}}));
        play(window, "U");
        QCOMPARE(shownLine(window), lineWith({}));
    }

    void freedLineLeavesNoUndo()
    {
        MainApp window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        click(window, "ButtonNew");
        play(window, "F");
        auto discard = answerUnsaved(QMessageBox::Discard);
        click(window, "ButtonClearList");
        QVERIFY(discard->answered());
        click(window, "ButtonNew");   // may well reuse the freed line's memory
        play(window, "U");
        QCOMPARE(shownLine(window), lineWith({}));
    }

    void toolRadioSetsTool()
    {
        MainApp window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        click(window, "ButtonNew");
        // Clicking the radio that is already checked still sets its tool.
        click(window, "RadioEditToolOn");
        play(window, "P3 R3 P3 R3");
        QCOMPARE(shownLine(window), lineWith({{3, 3}}));
        click(window, "RadioEditToolOn");
        QVERIFY(widget<QRadioButton>(window, "RadioEditToolOn")->isChecked());
        play(window, "P4 R4");
        QCOMPARE(shownLine(window), lineWith({{3, 4}}));
    }
};

QTEST_MAIN(DrawingTest)
#include "tst_drawing.moc"
