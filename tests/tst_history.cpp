// Shaping a show through the real window: the history (Undo, Redo), the
// order of the rows, the clipboard, and frames made from frames; by mouse,
// keys, the "Bearbeiten" menu and the list's context menu.

#include "ListSupport.h"

#include "history/SequenceEditing.h"
#include "elements/FrameOps.h"

#include <QMimeData>

#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QSpinBox>
#include <QTemporaryDir>

using namespace lumiplex_test;

// Lit cells of a line as '#'/'.' text, written short: "3,10-12" ("" for none).
static QString cellsOf(const QString &line)
{
    // Walks the line run by run: i finds the start of a lit run, j its last cell, so "#..##" gives
    // "0" and then "3-4", joined as "0,3-4". A character other than '#' counts as dark.
    QStringList parts;
    int i = 0;
    while (i < line.size()) {
        if (line[i] != u'#') {
            ++i;
            continue;
        }
        // The length is tested before line[j + 1] is read, so a run that reaches the last cell
        // ends there.
        int j = i;
        while (j + 1 < line.size() && line[j + 1] == u'#')
            ++j;
        parts << (i == j ? QString::number(i) : QStringLiteral("%1-%2").arg(i).arg(j));
        i = j + 1;
    }
    return parts.join(u',');
}

// What the user sees: each row as name(lit cells), '*' when selected, '^'
// when current; then what the strip shows.
static QString seen(QWidget &window)
{
    // The miniatures are read once, in row order; the loop relies on one line for each list row.
    QListWidget *list = elementList(window);
    const QStringList lines = rowMiniatures(window);
    QStringList rows;
    for (int row = 0; row < list->count(); ++row) {
        QString text = list->item(row)->text() + u'(' + cellsOf(lines[row]) + u')';
        // '*' goes in before '^', so a row that is both selected and current reads "*^". The
        // expected texts depend on this order.
        if (list->item(row)->isSelected())
            text += u'*';
        if (list->currentRow() == row)
            text += u'^';
        rows << text;
    }
    // An empty list still gives the separator, so the result for no rows and a dark strip is " |
    // ".
    return rows.join(u' ') + QStringLiteral(" | ") + cellsOf(shownLine(window));
}

// Sends the key to the widget with the focus, as a real keyboard does, so a step's effect can
// depend on where the step before left the focus. With no focus the window itself gets the key.
static void key(QWidget &window, int k, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QWidget *target = QApplication::focusWidget();
    QTest::keyClick(target ? target : &window, Qt::Key(k), mods);
}

static void clickCell(QWidget &window, int cell)
{
    // Press and release fall on the same cell and make one stroke, which the history tests count
    // as one step. The release carries NoButton because Qt reports the buttons still held after
    // the event.
    sendMouse(strip(window), QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, cellPoint(cell));
    sendMouse(strip(window), QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, cellPoint(cell));
}

// Opens "Bearbeiten" with the mouse and clicks the command.
static bool fromMenu(QMainWindow &window, const char *action)
{
    QMenuBar *bar = window.menuBar();
    // The menu is found by position, second in the bar; toolTipsNameTheKeys() relies on the same
    // place.
    QAction *edit = bar->actions().at(1);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(edit).center());
    QMenu *menu = edit->menu();
    // The click below needs the position of an entry in the open menu, so wait up to a second for
    // it to show.
    if (!QTest::qWaitFor([&] { return menu->isVisible(); }, 1000))
        return false;
    // The search covers the whole window, so the action must also be in this menu; a command that
    // exists but is not listed here gives false.
    QAction *wanted = window.findChild<QAction *>(QString::fromLatin1(action));
    if (!wanted || !menu->actions().contains(wanted))
        return false;
    // A click at the entry's place goes the user's way, unlike trigger(). True means only that the
    // click was sent; the callers check the effect.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(wanted).center());
    return true;
}

// Right-clicks the row and clicks the command in the menu that opens.
static bool fromRowMenu(QWidget &window, int row, const char *action)
{
    QListWidget *list = elementList(window);
    // Set by the timer's handler below, which runs while the menu is open; it stays false when the
    // menu has no action of that name.
    bool found = false;
    QTimer timer;
    timer.setInterval(5);
    // The handler must be ready before the right click: a menu that runs its own event loop holds
    // up sendEvent() below until it closes, and only a timer can still act then.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        // Stop before clicking, since the command may run an event loop of its own and the timer
        // would fire again inside it.
        timer.stop();
        for (QAction *a : menu->actions()) {
            if (a->objectName() == QLatin1String(action)) {
                found = true;
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
                return;
            }
        }
        // Without the wanted entry the menu has to be closed, or an event loop it runs would not
        // end.
        menu->close();
    });
    timer.start();
    const QPoint at = list->visualItemRect(list->item(row)).center();
    // The click brings the mouse events, with what they do to the selection; the context menu
    // event is then sent separately for the same point.
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, at);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &event);
    return found;
}

// Drags the selection with the mouse's drop events to the gap above `row`
// (row == count: below the last row).
static void dropSelectionAt(QWidget &window, int row)
{
    QListWidget *list = elementList(window);
    // There is no row below the last one to aim at, so for that gap the point is taken from the
    // last row's lower edge.
    const bool below = row == list->count();
    const QRect rect = list->visualItemRect(list->item(below ? row - 1 : row));
    // One pixel inside the edge: close enough to count as the gap beside the row, where the middle
    // would mean the row itself.
    const QPoint at = below ? QPoint(rect.center().x(), rect.bottom() - 1) : QPoint(rect.center().x(), rect.top() + 1);
    // The events hold only a plain pointer to the data, so it is owned here until all three have
    // been handled.
    std::unique_ptr<QMimeData> data(SequenceEditing::RowsDragData(list));
    // Enter, move and drop follow the order of a real drag. The drop has NoButton because
    // releasing the button is what causes it.
    QDragEnterEvent enter(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &enter);
    QDragMoveEvent move(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &move);
    QDropEvent drop(at, Qt::MoveAction, data.get(), Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &drop);
}

// Each test drives a real window through its widgets and compares what can be seen afterwards. The
// steps test is a small language: a data row lists steps, steps() plays them one by one, and
// seen() turns the final window into one line of text. frames() needs no widgets and checks the
// line functions directly.
class HistoryTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Qt Test calls init() before each data row as well as each test, so names start at
        // Element0 and the history is empty each time.
        m_window = openWindow();
        QVERIFY(m_window);
        // Only the active window has a focus widget, and key() and the shortcuts depend on that.
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        // The clipboard outlives the window; without this, rows copied in one test could be pasted
        // in the next.
        QApplication::clipboard()->clear();
    }
    void cleanup() { m_window.reset(); }

    // Steps (space-separated), then what the window shows:
    //   N<n> Count n, New           C<r> click row r     S<r> Shift+click row r
    //   P<c> click cell c of the strip                   F E  the Fill / Clear buttons
    //   D    the Delete button      K    the Delete key in the list
    //   X    Clear list             R<r>=<name> rename row r
    //   U    the Undo button        z Ctrl+Z   Z Ctrl+Shift+Z   y Ctrl+Y
    //   I    Insert  d Ctrl+D  x Ctrl+X  c Ctrl+C  v Ctrl+V  a Ctrl+A (in the list)
    //   u w  Alt+Up / Alt+Down      G<r> drop the selection above row r
    //   < >  Ctrl+Shift+Left/Right  m Ctrl+M  i Ctrl+I
    //   A<n>,<k>,<wrap|bounce>  "Animate…" from the menu, answered
    //   M<action>  a command from the "Bearbeiten" menu   Q<action> one from the row's context menu
    void steps_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("shown");
        // New selects only what it made, and Delete then takes only that.
        QTest::newRow("New after a click selects only the new row")
            << "N1 N1 C0 N1" << "Element0() Element1() Element2()*^ | ";
        QTest::newRow("New of 3 selects the last") << "N1 C0 N3" << "Element0() Element1() Element2() Element3()*^ | ";
        QTest::newRow("Delete after New deletes only the new row") << "N1 N1 C0 N1 D"
                                                                    << "Element0() Element1() | ";
        // Undo and Redo, step by step, whatever the step.
        QTest::newRow("two strokes, two undos") << "N1 P3 P5 U U" << "Element0()*^ | ";
        // Both redo keys are used: Z brings back cell 3 and y cell 5.
        QTest::newRow("undo then redo") << "N1 P3 P5 U U Z y" << "Element0(3,5)*^ | 3,5";
        QTest::newRow("undo New") << "N2 z" << " | ";
        // The first undo takes back the stroke on row 1, the second the Fill on row 0, and that
        // also makes row 0 current although the user had left it.
        QTest::newRow("undo Fill on another row highlights it") << "N2 C0 F C1 P7 z z"
                                                               << "Element0()*^ Element1() | ";
        // Rows 1 and 2 are deleted together. Undo restores their cells, the selection and the
        // current row; the strip is dark because it shows row 2, not the filled row 1.
        QTest::newRow("Delete comes back in its place") << "N3 C1 F S2 D z"
                                                        << "Element0() Element1(0-99)* Element2()*^ | ";
        QTest::newRow("Delete key, undone and redone") << "N3 C1 K z y" << "Element0() Element2() | ";
        QTest::newRow("Clear list comes back") << "N3 C2 P4 X z" << "Element0()* Element1()* Element2(4)*^ | 4";
        // After Clear list the new row is Element0 again. Two undos take back that New and the
        // clearing, and the next New counts on from two rows to Element2.
        QTest::newRow("Clear list restarts names, undo brings the count back")
            << "N2 X N1 z z N1" << "Element0() Element1() Element2()*^ | ";
        QTest::newRow("a rename is a step") << "N2 R0=first R1=second z" << "first() Element1()*^ | ";
        // After z, cell 2 could be redone; the stroke on cell 3 drops it, so Z finds nothing and
        // the line is 1,3 instead of 1-3.
        QTest::newRow("a new step drops what was undone") << "N1 P1 P2 z P3 Z" << "Element0(1,3)*^ | 1,3";
        // The order of the list.
        QTest::newRow("Alt+Down moves the selection") << "N4 C0 S1 w"
                                                      << "Element2() Element0()* Element1()*^ Element3() | ";
        // The order goes 0 1 2 3, then 0 2 3 1, then 2 3 0 1; one undo returns to the middle
        // order, so each key press is a step of its own.
        QTest::newRow("Alt+Up, then undo") << "N4 C2 S3 u u z"
                                           << "Element0() Element2()* Element3()*^ Element1() | ";
        QTest::newRow("Alt+Up at the top does nothing") << "N2 C0 u" << "Element0()*^ Element1() | ";
        QTest::newRow("drop at the end") << "N4 C0 S1 G4" << "Element2() Element3() Element0()* Element1()*^ | ";
        QTest::newRow("drop at the top, undone") << "N4 C2 S3 G0 z"
                                                 << "Element0() Element1() Element2()* Element3()*^ | ";
        // The gap above row 2 is where row 1 already ends, so nothing moves. The undo then reaches
        // New, and the empty list proves that the drop left no step.
        QTest::newRow("drop onto itself is no step") << "N3 C1 G2 z" << " | ";
        // The new row stands second but is called Element3: names follow the count of rows made,
        // not the position.
        QTest::newRow("Insert after the current row") << "N3 C0 I" << "Element0() Element3()*^ Element1() Element2() | ";
        // The copies go below the last selected row, not each below its source, and keep name and
        // cells. They become the selection.
        QTest::newRow("Duplicate keeps lines, after the selection")
            << "N3 C0 P1 S1 d" << "Element0(1) Element1() Element0(1)* Element1()*^ Element2() | ";
        // After the cut the rows are 1 2 3, so C1 makes Element2 current and the cut row lands
        // below it.
        QTest::newRow("Cut and paste moves rows") << "N4 C0 P9 x C1 v"
                                                   << "Element1() Element2() Element0(9)*^ Element3() | 9";
        // Delete leaves no row current, so the paste has no row to follow and goes to the end.
        QTest::newRow("Copy and paste at the end when no row is current") << "N2 C1 P5 c D v"
                                                                          << "Element0() Element1(5)*^ | 5";
        QTest::newRow("Ctrl+A in the list, then Delete, undone") << "N3 a K z"
                                                                 << "Element0()* Element1()* Element2()*^ | ";
        // Frames from frames.
        QTest::newRow("shift right wraps") << "N1 P99 P0 >" << "Element0(0-1)*^ | 0-1";
        // Both selected rows shift: cell 0 wraps to 99 and cell 1 goes to 0. The strip shows the
        // current row, so only 0.
        QTest::newRow("shift left wraps, on the selection") << "N2 C0 P0 C1 P1 C0 S1 <"
                                                             << "Element0(99)* Element1(0)*^ | 0";
        // Mirror takes cell 0 to 99 and invert lights 0-98; one undo takes back the invert alone.
        QTest::newRow("mirror and invert, one undo") << "N1 P0 m i z" << "Element0(99)*^ | 99";
        // The source row stays as it is. The three frames follow it at 2, 4 and 6, each two cells
        // on from the one before, and only they are selected.
        QTest::newRow("animate a scanning dot") << "N1 P0 A3,2,wrap"
                                                << "Element0(0) Element1(2)* Element2(4)* Element3(6)*^ | 6";
        // From 97 the dot reaches the last cell, 99, and then runs back over 97 to 95.
        QTest::newRow("animate bouncing off the end") << "N1 P97 A3,2,bounce"
                                                      << "Element0(97) Element1(99)* Element2(97)* Element3(95)*^ | 95";
        // One undo removes all three frames and leaves the source row unselected.
        QTest::newRow("animate is one step") << "N1 P0 A3,1,wrap z" << "Element0(0) | ";
        // The menus.
        QTest::newRow("Undo and Redo from the menu") << "N1 P2 MactionUndo MactionRedo" << "Element0(2)*^ | 2";
        QTest::newRow("Duplicate from the row's menu") << "N2 QactionDuplicate"
                                                       << "Element0() Element1() Element1()*^ | ";
        QTest::newRow("Move up from the row's menu") << "N2 QactionMoveUp" << "Element1()*^ Element0() | ";
    }
    void steps()
    {
        QFETCH(QString, steps);
        QFETCH(QString, shown);
        MainApp &window = *m_window;
        QListWidget *list = elementList(window);
        BoxRecorder boxes(&window);   // discards unsaved work when asked
        // Spaces separate the steps, so no argument may hold one; that is why the fields of A are
        // split by commas. The argument is all that follows the first letter.
        for (const QString &step : steps.split(u' ', Qt::SkipEmptyParts)) {
            const QString arg = step.mid(1);
            switch (step.at(0).unicode()) {
            case 'N': typeInto(window, "EditCount", arg); click(window, "ButtonNew"); break;
            case 'C': clickRow(window, arg.toInt()); break;
            case 'S': clickRow(window, arg.toInt(), Qt::ShiftModifier); break;
            case 'P': clickCell(window, arg.toInt()); break;
            case 'F': click(window, "ButtonFill"); break;
            case 'E': click(window, "ButtonClear"); break;
            case 'D': click(window, "ButtonDelete"); break;
            // The key must reach the list, and the step before may have left the focus elsewhere.
            case 'K': list->setFocus(); key(window, Qt::Key_Delete); break;
            case 'X': click(window, "ButtonClearList"); break;
            // The second section takes all after the first '=', so a name may itself contain '='.
            case 'R': QVERIFY(renameRow(window, arg.section(u'=', 0, 0).toInt(), arg.section(u'=', 1))); break;
            case 'U': click(window, "ButtonUndo"); break;
            case 'z': key(window, Qt::Key_Z, Qt::ControlModifier); break;
            case 'Z': key(window, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); break;
            case 'y': key(window, Qt::Key_Y, Qt::ControlModifier); break;
            case 'I': key(window, Qt::Key_Insert); break;
            case 'd': key(window, Qt::Key_D, Qt::ControlModifier); break;
            case 'x': key(window, Qt::Key_X, Qt::ControlModifier); break;
            case 'c': key(window, Qt::Key_C, Qt::ControlModifier); break;
            case 'v': key(window, Qt::Key_V, Qt::ControlModifier); break;
            case 'a': list->setFocus(); key(window, Qt::Key_A, Qt::ControlModifier); break;
            case 'u': key(window, Qt::Key_Up, Qt::AltModifier); break;
            case 'w': key(window, Qt::Key_Down, Qt::AltModifier); break;
            case 'G': dropSelectionAt(window, arg.toInt()); break;
            case '<': key(window, Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier); break;
            case '>': key(window, Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier); break;
            case 'm': key(window, Qt::Key_M, Qt::ControlModifier); break;
            case 'i': key(window, Qt::Key_I, Qt::ControlModifier); break;
            case 'A': {
                const QStringList fields = arg.split(u',');
                // The answer is set up before the menu is clicked, because a modal dialog can hold
                // up fromMenu() until it is closed.
                ModalAnswer answer([&](QWidget *dialog) {
                    dialog->findChild<QSpinBox *>(QStringLiteral("AnimateCount"))->setValue(fields[0].toInt());
                    dialog->findChild<QSpinBox *>(QStringLiteral("AnimateStep"))->setValue(fields[1].toInt());
                    // Index 0 is wrap and 1 is bounce; a word other than "wrap" selects bounce.
                    dialog->findChild<QComboBox *>(QStringLiteral("AnimateEdge"))
                        ->setCurrentIndex(fields[2] == QLatin1String("wrap") ? 0 : 1);
                    dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
                });
                QVERIFY(fromMenu(window, "actionAnimate"));
                // The dialog may come up only after the click has returned, so this check retries.
                QTRY_VERIFY(answer.answered());
                break;
            }
            case 'M': QVERIFY(fromMenu(window, qPrintable(arg))); break;
            // The menu opens on the current row, or on row 0 when there is none.
            case 'Q': QVERIFY(fromRowMenu(window, list->currentRow() >= 0 ? list->currentRow() : 0, qPrintable(arg))); break;
            default: QFAIL("bad step");
            }
            // As the desktop does when a dialog or message box closes.
            if (QApplication::activeWindow() != &window) {
                window.activateWindow();
                // Wait for it, or the next key would find no focus widget in this window.
                QVERIFY(QTest::qWaitForWindowActive(&window));
            }
        }
        // Only the final state is compared, so a row that is to prove a step in between must end
        // right after it.
        QCOMPARE(seen(window), shown);
    }

    // The clipboard holds the rows' list-file lines, exactly; text that is
    // no list pastes nothing and the status bar says where it goes wrong.
    void clipboardText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("status");
        // A list line is the name and then 100 values, each led by ';'. This is the tail of a dark
        // line, and lit0 below that of a line with only cell 0 lit.
        const QByteArray dark = QByteArray(";0").repeated(100);
        const QByteArray lit0 = ";1" + QByteArray(";0").repeated(99);
        // The first line ends in CR LF and the second in a bare LF; both are accepted.
        QTest::newRow("two lines") << "a" + lit0 + "\r\nb" + dark + "\n" << "Element0 a b" << "Pasted 2 elements";
        QTest::newRow("no last line end") << "a" + dark << "Element0 a" << "Pasted 1 element";
        // A pasted name that is already in the list is neither changed nor refused.
        QTest::newRow("names kept as they are") << "Element0" + dark + "\r\n" << "Element0 Element0" << "Pasted 1 element";
        QTest::newRow("a value of 2 in line 2")
            << "a" + dark + "\r\nb;2" + QByteArray(";0").repeated(99) + "\r\n" << "Element0"
            << "Nothing pasted: line 2 of the clipboard is not a list line (a value is neither 0 nor 1)";
        QTest::newRow("99 values") << "a" + QByteArray(";0").repeated(99) + "\r\n" << "Element0"
                                   << "Nothing pasted: line 1 of the clipboard is not a list line (a \";\" is missing)";
        QTest::newRow("plain words") << QByteArray("hello") << "Element0"
                                     << "Nothing pasted: line 1 of the clipboard is not a list line (the line ends too early)";
        QTest::newRow("nothing") << QByteArray() << "Element0"
                                 << "Nothing pasted: the clipboard holds no text";
    }
    void clipboardText()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, rows);
        QFETCH(QString, status);
        MainApp &window = *m_window;
        click(window, "ButtonNew");
        // A lit first cell shows in the copied line that the values start with cell 0.
        clickCell(window, 0);
        key(window, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text().toUtf8(), "Element0;1" + QByteArray(";0").repeated(99) + "\r\n");

        // Replaces the row just copied, so the paste below sees only the text of this case.
        QApplication::clipboard()->setText(QString::fromUtf8(text));
        key(window, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(rowNames(window).join(u' '), rows);
        QCOMPARE(window.statusBar()->currentMessage(), status);
        // Row 1 exists only after a successful paste. It is the first pasted row, below Element0,
        // and is lit in cell 0 just when the text starts with "a;1".
        if (status.startsWith(QLatin1String("Pasted")))
            QCOMPARE(rowMiniatures(window).at(1), text.startsWith("a;1") ? lineWith({{0, 0}}) : lineWith({}));
    }

    // Load list starts a new history: what it replaced cannot be brought
    // back by Undo, and the loaded list is the saved one.
    void loadStartsANewHistory()
    {
        MainApp &window = *m_window;
        QTemporaryDir dir;
        const QString path = dir.filePath("two.ll");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file is opened without the Text flag, so the CR LF line ends are written as they
        // stand here.
        file.write("a" + QByteArray(";1").repeated(100) + "\r\nb" + QByteArray(";0").repeated(100) + "\r\n");
        // Closing writes out what is still buffered before the window reads the file.
        file.close();
        typeInto(window, "EditCount", "3");
        click(window, "ButtonNew");
        BoxRecorder boxes(&window);   // discards the three new rows when asked
        // Prepared before the click, so that the file dialog finds its answer waiting.
        auto dialog = answerFileDialog(path);
        click(window, "ButtonLoadList");
        QVERIFY(dialog->answered());
        // The one box is the question about the unsaved rows; the same count at the end shows that
        // closing asked nothing more.
        QCOMPARE(boxes.boxes.size(), std::size_t(1));
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QAction *undo = window.findChild<QAction *>("actionUndo");
        QVERIFY(!undo->isEnabled());
        // The action is disabled, and clicking the button as well must leave the loaded rows
        // alone.
        click(window, "ButtonUndo");
        QCOMPARE(seen(window), QStringLiteral("a(0-99) b() | "));
        // A step and its Undo leave the loaded list as saved: closing asks nothing.
        clickRow(window, 1);
        clickCell(window, 4);
        QVERIFY(undo->isEnabled());
        QCOMPARE(undo->text(), QStringLiteral("Undo Stroke"));
        // Takes the list back to the state it was loaded in; with the stroke kept, closing would
        // have something unsaved to ask about.
        key(window, Qt::Key_Z, Qt::ControlModifier);
        window.close();
        QVERIFY(!window.isVisible());
        QCOMPARE(boxes.boxes.size(), std::size_t(1));
    }

    // A text field keeps the editing keys for its own text.
    void textFieldsKeepTheirKeys()
    {
        MainApp &window = *m_window;
        typeInto(window, "EditCount", "2");
        click(window, "ButtonNew");
        QLineEdit *count = widget<QLineEdit>(window, "EditCount");
        count->setFocus();
        // setText() clears the field's undo history, so the "5" typed next is all that Ctrl+Z can
        // take back: "25" becomes "2" again.
        count->setText(QStringLiteral("2"));
        QTest::keyClicks(count, QStringLiteral("5"));
        QTest::keyClick(count, Qt::Key_Z, Qt::ControlModifier);   // the field's own undo
        QCOMPARE(count->text(), QStringLiteral("2"));
        QTest::keyClick(count, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(count->selectedText(), QStringLiteral("2"));
        // Had the window taken Ctrl+Z, the two new rows would be gone.
        QCOMPARE(rowNames(window), (QStringList{"Element0", "Element1"}));
        // New selected only the last of its two rows; a Ctrl+A that reached the list would make
        // this 2.
        QCOMPARE(elementList(window)->selectedItems().size(), 1);
    }

    // Undo while a name is being edited: the name as typed is kept first,
    // then taken back, as text editors do; Redo brings it again.
    void undoWhileRenaming()
    {
        MainApp &window = *m_window;
        typeInto(window, "EditCount", "2");
        click(window, "ButtonNew");
        QLineEdit *editor = openRowEditor(window, 0);
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("typed"));
        // No Return is pressed: the name is still being typed when the menu is used.
        QVERIFY(fromMenu(window, "actionUndo"));
        // Qt may delete a closed editor later, so one that still exists but is hidden counts as
        // closed.
        QTRY_VERIFY(!elementList(window)->viewport()->findChild<QLineEdit *>()
                    || !elementList(window)->viewport()->findChild<QLineEdit *>()->isVisible());
        QCOMPARE(rowNames(window), (QStringList{"Element0", "Element1"}));
        QVERIFY(fromMenu(window, "actionRedo"));
        QCOMPARE(rowNames(window), (QStringList{"typed", "Element1"}));
        // The redone rename is again the step that the next Undo would take back.
        QCOMPARE(window.findChild<QAction *>("actionUndo")->text(), QStringLiteral("Undo Rename"));
    }

    // Every button and every command of the menu names its keys in its tip.
    void toolTipsNameTheKeys()
    {
        MainApp &window = *m_window;
        for (QAbstractButton *button : window.findChildren<QPushButton *>())
            QVERIFY2(!button->toolTip().isEmpty(), qPrintable(button->objectName()));
        QCOMPARE(widget<QAbstractButton>(window, "ButtonUndo")->toolTip(),
                 QStringLiteral("Take back the latest step (Ctrl+Z)"));
        for (QAction *action : window.menuBar()->actions().at(1)->menu()->actions()) {
            // Separators and commands without keys have nothing to name.
            if (action->isSeparator() || action->shortcuts().isEmpty())
                continue;
            // shortcut() gives only the first key of an action, so the second one of Redo is
            // checked by its full text below.
            QVERIFY2(action->toolTip().contains(action->shortcut().toString(QKeySequence::NativeText)),
                     qPrintable(action->objectName()));
        }
        QCOMPARE(window.findChild<QAction *>("actionRedo")->toolTip(),
                 QStringLiteral("Make the step taken back again (Ctrl+Shift+Z, Ctrl+Y)"));
    }

    // What the frame commands do to a line, cell by cell.
    void frames_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("out");
        QTest::newRow("shift right wraps") << "shift 1" << "0,99" << QStringList{"0-1"};
        // Counted round the strip of 100 cells, 0 - 1 becomes 99 and 50 - 1 is 49.
        QTest::newRow("shift left wraps") << "shift -1" << "0,50" << QStringList{"49,99"};
        QTest::newRow("shift by a whole strip") << "shift 100" << "3" << QStringList{"3"};
        // Cell i goes to 99 - i: 0-2 becomes 97-99 and 60 becomes 39.
        QTest::newRow("mirror") << "mirror" << "0-2,60" << QStringList{"39,97-99"};
        QTest::newRow("invert") << "invert" << "1-99" << QStringList{"0"};
        // 80 + 40 is 120, which wraps to 20; then 60; then 100, which wraps to 0. The source line
        // itself is not among the frames.
        QTest::newRow("wrap forward") << "wrap 3 40" << "80" << QStringList{"20", "60", "0"};
        QTest::newRow("wrap backward") << "wrap 2 -3" << "1" << QStringList{"98", "95"};
        // The lit cells move as one block. It has one free cell to its right, so it turns after
        // the first frame and keeps its width.
        QTest::newRow("bounce off the right end") << "bounce 4 1" << "97-98" << QStringList{"98-99", "97-98", "96-97", "95-96"};
        // Two cells left of 1 would be -1; one cell is used to reach the end and the other to come
        // back, giving 1. After that it moves right, to 3 and 5.
        QTest::newRow("bounce off the left end") << "bounce 3 -2" << "1" << QStringList{"1", "3", "5"};
        // A block that fills the strip has no room to move, so the frames repeat it.
        QTest::newRow("bounce, full strip stays") << "bounce 2 5" << "0-99" << QStringList{"0-99", "0-99"};
        QTest::newRow("bounce, dark line stays") << "bounce 1 5" << "" << QStringList{""};
        // From 0 it is 99 cells to the right end and 99 back, 198 in all; the 199th leads to cell
        // 1, all within one frame.
        QTest::newRow("bounce, there and back and one more") << "bounce 1 199" << "0" << QStringList{"1"};
    }
    void frames()
    {
        QFETCH(QString, op);
        QFETCH(QString, line);
        QFETCH(QStringList, out);
        // The braces start the line all dark, so only the cells named below are lit.
        LinePattern cells{};
        // Reads the notation that cellsOf() writes. An empty text has no parts and leaves the line
        // dark; the numbers must stay within 0 to 99, as they index the line directly.
        for (const QString &part : line.split(u',', Qt::SkipEmptyParts)) {
            const int from = part.section(u'-', 0, 0).toInt();
            // A part without '-' is a single cell, a run that ends where it starts.
            const int to = part.contains(u'-') ? part.section(u'-', 1).toInt() : from;
            for (int i = from; i <= to; ++i)
                cells[std::size_t(i)] = 1;
        }
        // Results go through cellsOf() too, so both sides of the comparison are in the same short
        // form.
        auto text = [](const LinePattern &p) {
            QString s;
            for (unsigned char c : p)
                s += c ? u'#' : u'.';
            return cellsOf(s);
        };
        // The first word picks the function. For shift the next is the distance; for wrap and
        // bounce the next two are the count of frames and the step.
        const QStringList words = op.split(u' ');
        QStringList got;
        if (words[0] == "shift")
            got << text(ShiftLine(cells, words[1].toInt()));
        else if (words[0] == "mirror")
            got << text(MirrorLine(cells));
        else if (words[0] == "invert")
            got << text(InvertLine(cells));
        else
            for (const LinePattern &frame : AnimateFrames(cells, words[1].toInt(), words[2].toInt(),
                                                          words[0] == "wrap" ? FrameEdge::Wrap : FrameEdge::Bounce))
                got << text(frame);
        // The lists are compared whole, so a wrong number of frames fails as well as a wrong cell.
        QCOMPARE(got, out);
    }

private:
    // Made in init() and destroyed in cleanup(), so no window is shared between tests.
    std::unique_ptr<MainApp> m_window;
};

QTEST_MAIN(HistoryTest)
#include "tst_history.moc"
