// Holds and the timeline through the real window: the Hold field, + and -
// on the list, a block's edge dragged, copies and pastes, the rows' "×4",
// clicking, scrolling and zooming the timeline, and the show's length in the
// status bar.

#include "ListSupport.h"

#include "document/RecoveryStore.h"
#include "elements/HoldsText.h"
#include "elements/LaserListFile.h"
#include "show/TimelineView.h"

#include <QClipboard>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMimeData>
#include <QSpinBox>
#include <QTemporaryDir>

using namespace lumiplex_test;

namespace {

TimelineView *timeline(QWidget &window)
{
    return widget<TimelineView>(window, "Timeline");
}

// The holds as the timeline lays the rows out: each row's steps.
QList<int> holds(QWidget &window)
{
    const ShowPlan &plan = timeline(window)->Plan();
    QList<int> holds;
    for (int row = 0; row < plan.Rows(); ++row)
        holds << int(plan.FirstStep(row + 1) - plan.FirstStep(row));
    return holds;
}

QAction *action(QWidget &window, const char *name)
{
    auto *a = window.findChild<QAction *>(QString::fromLatin1(name));
    if (!a)
        qFatal("no action %s", name);
    return a;
}

QString undoText(QWidget &window)
{
    return action(window, "actionUndo")->text();
}

QString holdField(QWidget &window)
{
    return widget<QLineEdit>(window, "EditHold")->text();
}

void setHold(QWidget &window, const QString &hold)
{
    typeInto(window, "EditHold", hold);
    QTest::keyClick(widget<QLineEdit>(window, "EditHold"), Qt::Key_Return);
}

void makeRows(QWidget &window, int n)
{
    typeInto(window, "EditCount", QString::number(n));
    click(window, "ButtonNew");
}

QString lengthText(QWidget &window)
{
    return widget<QLabel>(window, "LabelShowLength")->text();
}

void wheel(QWidget *target, QPoint at, int angle, Qt::KeyboardModifiers modifiers)
{
    QWheelEvent event(QPointF(at), QPointF(target->mapToGlobal(at)), QPoint(), QPoint(0, angle), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

} // namespace

class TimelineTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QApplication::clipboard()->clear();
    }

    // The field shows the current row's hold and sets the selected rows'
    // on Return, as one step of the history.
    void holdFieldSetsSelectedRows()
    {
        auto window = openWindow();
        QVERIFY(window);
        makeRows(*window, 3);
        auto *field = widget<QLineEdit>(*window, "EditHold");
        QVERIFY(field->isEnabled());
        QCOMPARE(holdField(*window), QStringLiteral("1"));
        clickRow(*window, 0);
        clickRow(*window, 1, Qt::ShiftModifier);
        setHold(*window, "4");
        QCOMPARE(holds(*window), (QList<int>{4, 4, 1}));
        QCOMPARE(undoText(*window), QStringLiteral("Undo Hold"));
        clickRow(*window, 2);
        QCOMPARE(holdField(*window), QStringLiteral("1"));
        clickRow(*window, 0);
        QCOMPARE(holdField(*window), QStringLiteral("4"));

        action(*window, "actionUndo")->trigger();
        QCOMPARE(holds(*window), (QList<int>{1, 1, 1}));
        QCOMPARE(holdField(*window), QStringLiteral("1"));
        action(*window, "actionRedo")->trigger();
        QCOMPARE(holds(*window), (QList<int>{4, 4, 1}));

        // No hold of 0, and nothing but digits.
        clickRow(*window, 2);
        setHold(*window, "0");
        QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("A hold is a number of steps from 1 to 9999"));
        QCOMPARE(holds(*window), (QList<int>{4, 4, 1}));
        QCOMPARE(holdField(*window), QStringLiteral("1"));
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, "x12345");
        QCOMPARE(field->text(), QStringLiteral("1234"));
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(holds(*window), (QList<int>{4, 4, 1234}));

        // No current row, no hold to show.
        click(*window, "ButtonDelete");
        QVERIFY(!field->isEnabled());
        QCOMPARE(holdField(*window), QString());
    }

    // + and - on the list: the selected rows one step longer or shorter,
    // each press one step of the history; never below 1. In the rename
    // editor they are characters of the name.
    void plusAndMinusOnTheList()
    {
        auto window = openWindow();
        QVERIFY(window);
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        makeRows(*window, 3);
        clickRow(*window, 1);
        QListWidget *list = elementList(*window);
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Plus);
        QTest::keyClick(list, Qt::Key_Plus, Qt::KeypadModifier);
        QCOMPARE(holds(*window), (QList<int>{1, 3, 1}));
        QCOMPARE(undoText(*window), QStringLiteral("Undo Longer hold"));
        action(*window, "actionUndo")->trigger();
        QCOMPARE(holds(*window), (QList<int>{1, 2, 1}));
        QTest::keyClick(list, Qt::Key_Minus);
        QCOMPARE(holds(*window), (QList<int>{1, 1, 1}));
        QCOMPARE(undoText(*window), QStringLiteral("Undo Shorter hold"));
        QTest::keyClick(list, Qt::Key_Minus);   // at 1 already: no step
        QCOMPARE(holds(*window), (QList<int>{1, 1, 1}));
        action(*window, "actionUndo")->trigger();
        QCOMPARE(holds(*window), (QList<int>{1, 2, 1}));

        QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(list, Qt::Key_Plus);
        QCOMPARE(holds(*window), (QList<int>{2, 3, 2}));
        action(*window, "actionUndo")->trigger();
        QCOMPARE(holds(*window), (QList<int>{1, 2, 1}));

        // On the timeline as well: a click on a block chooses its row alone.
        TimelineView *view = timeline(*window);
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, view->BlockRect({1, 0}).center());
        QCOMPARE(view->CurrentRow(), 1);
        QVERIFY(view->hasFocus());
        QTest::keyClick(view, Qt::Key_Plus);
        QCOMPARE(holds(*window), (QList<int>{1, 3, 1}));
        action(*window, "actionUndo")->trigger();

        QVERIFY(renameRow(*window, 0, QStringLiteral("a+b-c")));
        QCOMPARE(rowNames(*window).first(), QStringLiteral("a+b-c"));
        QCOMPARE(holds(*window), (QList<int>{1, 2, 1}));
    }

    // A block's right edge dragged along the timeline: the row's hold
    // follows, snapping to the steps; the drag is one step of the history.
    void dragBlockEdge()
    {
        auto window = openWindow();
        QVERIFY(window);
        makeRows(*window, 3);
        typeInto(*window, "EditFPS", "10");
        TimelineView *view = timeline(*window);
        QTRY_COMPARE(view->ExtentUs(), qint64(400'000));   // three steps, and the one that ends the pass
        const QRect first = view->BlockRect({0, 0});
        const int step = first.width();
        QVERIFY2(step > 40, qPrintable(QString::number(step)));
        const QPoint edge(first.left() + first.width(), view->height() / 2);
        QCOMPARE(view->cursor().shape(), Qt::ArrowCursor);
        sendMouse(view, QEvent::MouseMove, Qt::NoButton, Qt::NoButton, edge + QPoint(1, 0));
        QCOMPARE(view->cursor().shape(), Qt::SizeHorCursor);
        sendMouse(view, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, edge + QPoint(1, 0));
        sendMouse(view, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, edge + QPoint(step, 0));
        QCOMPARE(holds(*window), (QList<int>{2, 1, 1}));   // shown while dragging
        QCOMPARE(holdField(*window), QStringLiteral("2"));
        // Snapped: a little short of the third step is the third step.
        sendMouse(view, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, edge + QPoint(2 * step - step / 3, 0));
        sendMouse(view, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, edge + QPoint(2 * step - step / 3, 0));
        QCOMPARE(holds(*window), (QList<int>{3, 1, 1}));
        QCOMPARE(undoText(*window), QStringLiteral("Undo Hold"));
        QCOMPARE(elementList(*window)->currentRow(), 0);
        QCOMPARE(holdField(*window), QStringLiteral("3"));
        QTRY_COMPARE(view->ExtentUs(), qint64(600'000));
        action(*window, "actionUndo")->trigger();
        QCOMPARE(holds(*window), (QList<int>{1, 1, 1}));
        QCOMPARE(undoText(*window), QStringLiteral("Undo New"));   // the drag was one step

        // Dragged back past the block's start: a hold of 1 at the least.
        QTRY_COMPARE(view->ExtentUs(), qint64(400'000));
        const QRect second = view->BlockRect({1, 0});
        const QPoint edge2(second.left() + second.width(), view->height() / 2);
        sendMouse(view, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, edge2);
        sendMouse(view, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, QPoint(2, view->height() / 2));
        sendMouse(view, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, QPoint(2, view->height() / 2));
        QCOMPARE(holds(*window), (QList<int>{1, 1, 1}));
        QCOMPARE(undoText(*window), QStringLiteral("Undo New"));   // nothing changed, no step
    }

    // The edge is taken from a few pixels on either side of it; further in,
    // a press selects the block. However narrow the blocks, a press in a
    // block's middle selects it.
    void edgeTakenNearIt_data()
    {
        QTest::addColumn<bool>("narrow");   // blocks about 10 px wide, else over 40
        QTest::addColumn<int>("offset");    // of the press from the first block's right edge; 999: its middle
        QTest::addColumn<bool>("takes");
        QTest::addColumn<int>("selects");   // the row the press makes current
        QTest::newRow("on the edge") << false << 0 << true << 0;
        QTest::newRow("1 px inside") << false << -1 << true << 0;
        QTest::newRow("5 px inside") << false << -5 << true << 0;
        QTest::newRow("6 px inside") << false << -6 << true << 0;
        QTest::newRow("5 px into the next") << false << 5 << true << 0;
        QTest::newRow("9 px inside") << false << -9 << false << 0;
        QTest::newRow("9 px into the next") << false << 9 << false << 1;
        QTest::newRow("the middle") << false << 999 << false << 0;
        QTest::newRow("narrow: 1 px inside") << true << -1 << true << 0;
        QTest::newRow("narrow: the middle") << true << 999 << false << 0;
        QTest::newRow("narrow: 5 px into the next") << true << 5 << false << 1;
    }
    void edgeTakenNearIt()
    {
        QFETCH(bool, narrow);
        QFETCH(int, offset);
        QFETCH(bool, takes);
        QFETCH(int, selects);
        auto window = openWindow();
        QVERIFY(window);
        TimelineView *view = timeline(*window);
        // Three steps across the view, and the one that ends the pass.
        const int rows = narrow ? view->width() / 10 - 1 : 3;
        makeRows(*window, rows);
        typeInto(*window, "EditFPS", "10");
        QTRY_COMPARE(view->ExtentUs(), qint64(rows + 1) * 100'000);
        clickRow(*window, rows - 1);
        const QRect first = view->BlockRect({0, 0});
        const int step = first.width();
        QVERIFY2(narrow ? step >= 8 && step <= 12 : step > 40, qPrintable(QString::number(step)));
        const int edge = first.left() + first.width();
        const QPoint at(offset == 999 ? first.center().x() : edge + offset, view->height() / 2);

        sendMouse(view, QEvent::MouseMove, Qt::NoButton, Qt::NoButton, at);
        QCOMPARE(view->cursor().shape(), takes ? Qt::SizeHorCursor : Qt::ArrowCursor);
        sendMouse(view, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, at);
        sendMouse(view, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, at + QPoint(step, 0));
        sendMouse(view, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, at + QPoint(step, 0));
        QList<int> expected(rows, 1);
        if (takes)
            expected[0] = 2;
        QCOMPARE(holds(*window), expected);
        QCOMPARE(elementList(*window)->currentRow(), selects);
        QCOMPARE(undoText(*window), takes ? QStringLiteral("Undo Hold") : QStringLiteral("Undo New"));
    }

    // Clicking a block makes its row current; the list's current row is the
    // block highlighted.
    void currentRowBothWays()
    {
        auto window = openWindow();
        QVERIFY(window);
        makeRows(*window, 3);
        typeInto(*window, "EditFPS", "10");
        TimelineView *view = timeline(*window);
        QTRY_COMPARE(view->ExtentUs(), qint64(400'000));
        QCOMPARE(view->CurrentRow(), 2);
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, view->BlockRect({1, 0}).center());
        QListWidget *list = elementList(*window);
        QCOMPARE(list->currentRow(), 1);
        QCOMPARE(list->selectedItems(), QList<QListWidgetItem *>{list->item(1)});
        QCOMPARE(view->CurrentRow(), 1);
        // The highlight tints the block: the three dark lines look alike but for it.
        auto shown = [&](int row) {
            return view->grab().toImage().pixel(view->BlockRect({row, 0}).center());
        };
        QVERIFY(shown(1) != shown(0));
        QCOMPARE(shown(0), shown(2));
        clickRow(*window, 0);
        QCOMPARE(view->CurrentRow(), 0);
        QVERIFY(shown(0) != shown(1));
        QCOMPARE(shown(1), shown(2));
        // The keys move along the blocks too.
        view->setFocus();
        QTest::keyClick(view, Qt::Key_Right);
        QCOMPARE(list->currentRow(), 1);
        QTest::keyClick(view, Qt::Key_End);
        QCOMPARE(list->currentRow(), 2);
    }

    // The wheel scrolls along the show, Ctrl+wheel zooms about the pointer;
    // zoomed all the way out the whole show fits again.
    void wheelScrollsAndZooms()
    {
        auto window = openWindow();
        QVERIFY(window);
        makeRows(*window, 100);
        typeInto(*window, "EditFPS", "10");
        TimelineView *view = timeline(*window);
        QTRY_COMPARE(view->ExtentUs(), qint64(10'100'000));
        QCOMPARE(view->FromUs(), qint64(0));
        QCOMPARE(view->ToUs(), qint64(10'100'000));
        const QPoint middle(view->width() / 2, view->height() / 2);
        const qint64 atMiddle = view->UsAt(middle.x());
        wheel(view, middle, 120, Qt::ControlModifier);
        QCOMPARE(view->ToUs() - view->FromUs(), qint64(10'100'000 / 1.25));
        wheel(view, middle, 120, Qt::ControlModifier);
        const qint64 span = view->ToUs() - view->FromUs();
        QCOMPARE(span, qint64(10'100'000 / 1.25 / 1.25));
        QVERIFY(std::abs(view->UsAt(middle.x()) - atMiddle) <= span / view->width());
        const qint64 from = view->FromUs();
        wheel(view, middle, -120, Qt::NoModifier);   // down: later
        QCOMPARE(view->FromUs(), from + span / 8);
        QCOMPARE(view->ToUs() - view->FromUs(), span);
        for (int i = 0; i < 40; ++i)
            wheel(view, middle, 120, Qt::ControlModifier);
        QCOMPARE(view->ToUs() - view->FromUs(), qint64(400'000));   // four steps at the closest
        // The current row comes into view when it is chosen.
        clickRow(*window, 99);
        QVERIFY(view->FromUs() <= 10'000'000 && view->ToUs() > 10'000'000);
        for (int i = 0; i < 40; ++i)
            wheel(view, middle, -120, Qt::ControlModifier);
        QCOMPARE(view->FromUs(), qint64(0));
        QCOMPARE(view->ToUs(), qint64(10'100'000));
        // While it fits, it keeps fitting as the show grows.
        setHold(*window, "11");
        QTRY_COMPARE(view->ToUs(), qint64(11'100'000));
    }

    // Copies keep their holds: through the clipboard (whose text still is a
    // list file for any editor), Duplicate and Animate; new rows hold 1.
    void copiesKeepHolds()
    {
        auto window = openWindow();
        QVERIFY(window);
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        makeRows(*window, 2);
        clickRow(*window, 0);
        setHold(*window, "3");
        QListWidget *list = elementList(*window);
        list->setFocus();
        QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
        action(*window, "actionCopy")->trigger();
        const QMimeData *data = QApplication::clipboard()->mimeData();
        QVERIFY(data);
        const ListParseResult parsed = ParseLaserList(data->text().toUtf8());
        QCOMPARE(parsed.error, ListReadError::None);
        QCOMPARE(parsed.entries.size(), std::size_t(2));
        QCOMPARE(parsed.entries[0].name, QStringLiteral("Element0"));
        QCOMPARE(data->data(QString::fromLatin1(kHoldsMimeType)), QByteArray("3\r\n1\r\n"));

        clickRow(*window, 1);
        action(*window, "actionPaste")->trigger();
        QCOMPARE(holds(*window), (QList<int>{3, 1, 3, 1}));
        // Cut and pasted back, the row keeps its hold. (A click on a row of
        // the selection keeps the selection: row 0 first.)
        clickRow(*window, 0);
        clickRow(*window, 2);
        action(*window, "actionCut")->trigger();
        QCOMPARE(holds(*window), (QList<int>{3, 1, 1}));
        clickRow(*window, 0);
        action(*window, "actionPaste")->trigger();
        QCOMPARE(holds(*window), (QList<int>{3, 3, 1, 1}));
        // Text from another program: holds of 1.
        QApplication::clipboard()->setText(QStringLiteral("Other;") + QStringLiteral("0;").repeated(99)
                                           + QStringLiteral("1\r\n"));
        clickRow(*window, 3);
        action(*window, "actionPaste")->trigger();
        QCOMPARE(rowNames(*window).last(), QStringLiteral("Other"));
        QCOMPARE(holds(*window), (QList<int>{3, 3, 1, 1, 1}));

        // Duplicate keeps the hold; Insert and New make rows of 1.
        clickRow(*window, 0);
        action(*window, "actionDuplicate")->trigger();
        QCOMPARE(holds(*window), (QList<int>{3, 3, 3, 1, 1, 1}));
        action(*window, "actionInsert")->trigger();
        QCOMPARE(holds(*window).at(2), 1);
        makeRows(*window, 1);
        QCOMPARE(holds(*window).last(), 1);
        // Animate's frames hold as long as the line they come from.
        clickRow(*window, 0);
        AnswerAnimate answer;
        action(*window, "actionAnimate")->trigger();
        QVERIFY(answer.answered);
        QCOMPARE(holds(*window).mid(0, 4), (QList<int>{3, 3, 3, 3}));
        QCOMPARE(holds(*window).size(), 8 + 2);
    }

    // A row shows its hold at its right when it is not 1.
    void rowShowsItsHold()
    {
        auto window = openWindow();
        QVERIFY(window);
        makeRows(*window, 3);
        clickRow(*window, 0);
        setHold(*window, "4");
        clickRow(*window, 2);
        QListWidget *list = elementList(*window);
        auto *rows = dynamic_cast<ElementRowDelegate *>(list->itemDelegate());
        QVERIFY(rows);
        QStyleOptionViewItem option;
        option.initFrom(list->viewport());
        option.rect = list->visualItemRect(list->item(0));
        const QRect hold = rows->HoldRect(option, list->model()->index(0, 0));
        QVERIFY(!hold.isNull());
        QVERIFY(hold.width() >= option.fontMetrics.horizontalAdvance(QStringLiteral("×4")));
        option.rect = list->visualItemRect(list->item(1));
        QVERIFY(rows->HoldRect(option, list->model()->index(1, 0)).isNull());
        // Row 0's place for the hold has writing in it; the same place in
        // row 1 (hold 1, also not selected) has none.
        const QImage shot = list->viewport()->grab().toImage();
        const int below = list->visualItemRect(list->item(1)).top() - list->visualItemRect(list->item(0)).top();
        int differ = 0;
        for (int y = hold.top(); y <= hold.bottom(); ++y)
            for (int x = hold.left(); x <= hold.right(); ++x)
                differ += shot.pixel(x, y) != shot.pixel(x, y + below) ? 1 : 0;
        QVERIFY2(differ > 5, qPrintable(QString::number(differ)));
    }

    // The status bar says how long one pass of the show is.
    void lengthOfTheShow()
    {
        auto window = openWindow();
        QVERIFY(window);
        makeRows(*window, 3);
        clickRow(*window, 1);
        setHold(*window, "3");
        clickRow(*window, 2);
        setHold(*window, "2");
        typeInto(*window, "EditFPS", "30");
        QTRY_COMPARE(lengthText(*window), QStringLiteral("0:00.2 at 30 FPS"));   // six steps
        typeInto(*window, "EditFPS", "1");
        QTRY_COMPARE(lengthText(*window), QStringLiteral("0:06.0 at 1 FPS"));
        typeInto(*window, "EditFPS", "fast");
        QTRY_COMPARE(lengthText(*window), QStringLiteral("6 steps; set a number to FPS"));
        typeInto(*window, "EditFPS", "30");
        clickRow(*window, 0);
        setHold(*window, "2167");   // 2172 steps
        QTRY_COMPARE(lengthText(*window), QStringLiteral("1:12.4 at 30 FPS"));
    }

    // Save list keeps the holds beside the list in show.ll.json; the .ll
    // file stays as ever (a name and 100 values a line); Load list brings
    // them back. A list without that file holds 1 everywhere, and a list
    // whose holds are all 1 has none (an old one goes).
    void holdsKeptBesideTheList()
    {
        QTemporaryDir dir;
        const QString list = dir.filePath("show.ll");
        const QString plain = dir.filePath("plain.ll");
        {
            auto window = openWindow();
            QVERIFY(window);
            makeRows(*window, 3);
            clickRow(*window, 1);
            setHold(*window, "4");
            clickRow(*window, 2);
            setHold(*window, "2");
            auto save = answerFileDialog(list);
            click(*window, "ButtonSaveList");
            QVERIFY(save->answered());
            QVERIFY(!window->isWindowModified());
            // A list of its own without holds, saved beside it.
            click(*window, "ButtonClearList");
            makeRows(*window, 2);
            auto savePlain = answerFileDialog(plain);
            click(*window, "ButtonSaveList");
            QVERIFY(savePlain->answered());
        }
        {
            // (Closed again before the list is saved anew: Windows does not
            // replace a file that is open.)
            QFile file(list);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QList<QByteArray> lines = file.readAll().split('\n');
            QCOMPARE(lines.size(), 4);   // three lines and the end
            for (int row = 0; row < 3; ++row)
                QCOMPARE(lines[row].count(';'), 100);
            QFile beside(list + ".json");
            QVERIFY(beside.open(QIODevice::ReadOnly));
            QCOMPARE(QJsonDocument::fromJson(beside.readAll()).object().value("holds").toObject().value("holds"),
                     QJsonValue(QJsonArray{1, 4, 2}));
            QVERIFY(!QFile::exists(plain + ".json"));
        }

        auto window = openWindow();
        QVERIFY(window);
        auto load = answerFileDialog(list);
        click(*window, "ButtonLoadList");
        QVERIFY(load->answered());
        QCOMPARE(holds(*window), (QList<int>{1, 4, 2}));
        QVERIFY(!window->isWindowModified());
        clickRow(*window, 1);
        QCOMPARE(holdField(*window), QStringLiteral("4"));
        typeInto(*window, "EditFPS", "7");
        QTRY_COMPARE(lengthText(*window), QStringLiteral("0:01.0 at 7 FPS"));   // seven steps

        // Loading the list without holds: every hold 1.
        auto loadPlain = answerFileDialog(plain);
        click(*window, "ButtonLoadList");
        QVERIFY(loadPlain->answered());
        QCOMPARE(holds(*window), (QList<int>{1, 1}));

        // Back to holds of 1 and saved: the file beside the list goes, so
        // that the old holds do not come back.
        auto reload = answerFileDialog(list);
        click(*window, "ButtonLoadList");
        QVERIFY(reload->answered());
        clickRow(*window, 0);
        clickRow(*window, 2, Qt::ShiftModifier);
        setHold(*window, "1");
        QVERIFY(window->isWindowModified());
        action(*window, "actionSave")->trigger();
        QVERIFY(!window->isWindowModified());
        QVERIFY(!QFile::exists(list + ".json"));
        auto last = answerFileDialog(list);
        click(*window, "ButtonLoadList");
        QVERIFY(last->answered());
        QCOMPARE(holds(*window), (QList<int>{1, 1, 1}));
    }

    // A file beside the list that does not read, or whose holds do not fit
    // the list: the list loads all the same, with every hold 1, and the
    // status bar says what was ignored and why.
    void damagedFileBesideTheList_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");   // a prefix where the parser says the rest
        QTest::addRow("no JSON") << QByteArray("{\"format\": 1, \"holds\": {\"holds\": [1, 4")
                                 << "Ignored show.ll.json: ";
        QTest::addRow("not ours") << QByteArray("[1, 4, 2]")
                                  << "Ignored show.ll.json: it is not a file of this program";
        QTest::addRow("more holds than rows")
            << QByteArray("{\"format\": 1, \"holds\": {\"holds\": [1, 4, 2, 5]}}")
            << "Ignored the holds in show.ll.json: they are for 4 rows, and the list has 3";
        QTest::addRow("a hold of 0") << QByteArray("{\"format\": 1, \"holds\": {\"holds\": [1, 0, 2]}}")
                                     << "Ignored the holds in show.ll.json: row 2 has no hold from 1 to 9999";
        QTest::addRow("a hold as text") << QByteArray("{\"format\": 1, \"holds\": {\"holds\": [1, \"4\", 2]}}")
                                        << "Ignored the holds in show.ll.json: row 2 has no hold from 1 to 9999";
        QTest::addRow("no holds in the part") << QByteArray("{\"format\": 1, \"holds\": {\"rows\": 3}}")
                                              << "Ignored the holds in show.ll.json: it holds no holds";
    }
    void damagedFileBesideTheList()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString list = dir.filePath("show.ll");
        {
            QFile file(list);
            QVERIFY(file.open(QIODevice::WriteOnly));
            for (const char *name : {"A", "B", "C"})
                file.write(name + QByteArray(";0").repeated(100) + "\r\n");
            QFile beside(list + ".json");
            QVERIFY(beside.open(QIODevice::WriteOnly));
            beside.write(content);
        }
        auto window = openWindow();
        QVERIFY(window);
        makeRows(*window, 1);
        clickRow(*window, 0);
        setHold(*window, "5");
        auto load = answerFileDialog(list);
        BoxRecorder boxes(window.get());   // the unsaved row: Discard
        click(*window, "ButtonLoadList");
        QVERIFY(load->answered());
        QCOMPARE(rowNames(*window), (QStringList{"A", "B", "C"}));
        QCOMPARE(holds(*window), (QList<int>{1, 1, 1}));
        const QString said = window->statusBar()->currentMessage();
        if (message.endsWith(": "))
            QVERIFY2(said.startsWith(message) && said.size() > message.size(), qPrintable(said));
        else
            QCOMPARE(said, message);
        QVERIFY(!window->isWindowModified());
    }

    // Holds are part of the work: rows deleted and cleared come back with
    // them on Undo, and a window killed with unsaved holds gives them back
    // on Restore at the next start.
    void holdsSurviveUndoAndRecovery()
    {
        QList<int> kept;
        {
            auto window = openWindow({{"recovery/intervalSeconds", 0.2}});
            QVERIFY(window);
            const QString folder = RecoveryStore::DefaultFolder();
            makeRows(*window, 4);
            clickRow(*window, 1);
            setHold(*window, "3");
            clickRow(*window, 2);
            setHold(*window, "7");
            click(*window, "ButtonDelete");
            QCOMPARE(holds(*window), (QList<int>{1, 3, 1}));
            action(*window, "actionUndo")->trigger();
            QCOMPARE(holds(*window), (QList<int>{1, 3, 7, 1}));
            {
                BoxRecorder boxes(window.get());   // the unsaved rows: Discard
                click(*window, "ButtonClearList");
            }
            QCOMPARE(holds(*window), QList<int>{});
            action(*window, "actionUndo")->trigger();
            QCOMPARE(holds(*window), (QList<int>{1, 3, 7, 1}));
            kept = holds(*window);

            // Its recovery, as it stands when the window is killed: copied
            // where no running window holds it.
            QString base;
            QVERIFY(QTest::qWaitFor([&] {
                // The part beside the list is written first: the list's
                // rows too, all four.
                for (const QString &name : QDir(folder).entryList({"*.ll.json"}, QDir::Files)) {
                    const QString found = folder + "/" + name.chopped(QStringLiteral(".ll.json").size());
                    QFile beside(found + ".ll.json");
                    QFile rows(found + ".ll");
                    if (beside.open(QIODevice::ReadOnly) && rows.open(QIODevice::ReadOnly)
                        && QJsonDocument::fromJson(beside.readAll()).object()["holds"].toObject()["holds"]
                               == QJsonArray{1, 3, 7, 1}
                        && rows.readAll().count('\n') == 4) {
                        base = found;
                        return true;
                    }
                }
                return false;
            }, 5000));
            for (const char *suffix : {".ll", ".ll.json", ".json"}) {
                QFile::remove(folder + "/list-1-killed" + suffix);   // of a run before
                QVERIFY(QFile::copy(base + suffix, folder + "/list-1-killed" + suffix));
            }
        }
        auto next = openWindow();
        QVERIFY(next);
        bool restored = false;
        auto answer = std::make_unique<ModalAnswer>([&restored](QWidget *modal) {
            for (QAbstractButton *b : static_cast<QMessageBox *>(modal)->buttons())
                if (b->text() == QLatin1String("Restore")) {
                    restored = true;
                    b->click();
                }
        }, ModalAnswer::MessageBox);
        next->Start(QString());
        QVERIFY(restored);
        QCOMPARE(holds(*next), kept);
        // Unsaved: closing asks.
        bool asked = false;
        auto cancel = answerUnsaved(QMessageBox::Cancel, &asked);
        next->close();
        QVERIFY(asked);
    }

private:
    // Answers the Animate dialog with 2 frames, 1 cell each.
    struct AnswerAnimate
    {
        bool answered = false;
        std::unique_ptr<ModalAnswer> modal;
        AnswerAnimate()
        {
            modal = std::make_unique<ModalAnswer>([this](QWidget *dialog) {
                dialog->findChild<QSpinBox *>(QStringLiteral("AnimateCount"))->setValue(2);
                dialog->findChild<QSpinBox *>(QStringLiteral("AnimateStep"))->setValue(1);
                answered = true;
                QMetaObject::invokeMethod(dialog, "accept");
            });
        }
    };
};

QTEST_MAIN(TimelineTest)
#include "tst_timeline.moc"
