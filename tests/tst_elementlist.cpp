/*
 * Drives a MainApp window through its buttons, fields and row clicks, then reads back the row
 * names, the strip and the small pictures in the rows. The question behind these tests is which
 * element the scene points at after a step, and whether that agrees with the row the list
 * highlights. "Fill" serves as the probe: it lights the line the scene points at, and nothing when
 * there is none. Clicking a row moves that target, so a test reads the strip first and calls
 * litRows afterwards. Each test builds its own rows in the fresh window from init, so none depends
 * on another.
 */
#include "ListSupport.h"

#include <QHelpEvent>
#include <QLabel>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QToolTip>

using namespace lumiplex_test;

// Which rows hold a lit line: each row is clicked and the strip read.
static QString litRows(QWidget &window)
{
    // Only a fully lit line counts: cells 0 to 99 on give '#', anything else, a partly lit line
    // included, gives '.'. The clicks move the selection and the scene's target, so whatever a
    // test wants to know about either must be checked before this call.
    QString lit;
    for (int row = 0; row < elementList(window)->count(); ++row) {
        clickRow(window, row);
        lit += shownLine(window) == lineWith({{0, 99}}) ? u'#' : u'.';
    }
    return lit;
}

class ElementListTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and again before each data row, so names start
    // at Element0 and nothing is selected.
    void init()
    {
        m_window = openWindow();
        QVERIFY(m_window);
    }
    // Runs after a failed check too, so a window left in mid-test does not reach the next one.
    void cleanup() { m_window.reset(); }

    // Count texts typed before successive presses of "New"; then "Fill" shows
    // where the scene points (the lit row), and every row is checked.
    void newInBatches_data()
    {
        QTest::addColumn<QStringList>("counts");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("lit");
        QTest::newRow("three") << QStringList{"3"} << QStringList{"Element0", "Element1", "Element2"} << "..#";
        QTest::newRow("zero on empty list") << QStringList{"0"} << QStringList{} << "";
        QTest::newRow("negative on empty list") << QStringList{"-2"} << QStringList{} << "";
        // The second press adds no row, and the fill still lands on Element1, hence ".#".
        QTest::newRow("zero points at the last element") << QStringList{"2", "0"}
                                                         << QStringList{"Element0", "Element1"} << ".#";
        // Text that is no number leaves the last good count in force: 2 rows, then 2 more, makes
        // Element0 to Element3. The next two cases follow the same rule; with a count of 1 the sum
        // is 1 + 1 = 2 rows.
        QTest::newRow("letters keep the count") << QStringList{"2", "abc"}
                                                << QStringList{"Element0", "Element1", "Element2", "Element3"}
                                                << "...#";
        QTest::newRow("empty text keeps the count") << QStringList{"2", ""}
                                                    << QStringList{"Element0", "Element1", "Element2", "Element3"}
                                                    << "...#";
        QTest::newRow("beyond int keeps the count") << QStringList{"1", "99999999999"}
                                                    << QStringList{"Element0", "Element1"} << ".#";
    }
    void newInBatches()
    {
        QFETCH(QStringList, counts);
        QFETCH(QStringList, names);
        QFETCH(QString, lit);
        MainApp &window = *m_window;
        for (const QString &count : counts) {
            typeInto(window, "EditCount", count);
            click(window, "ButtonNew");
        }
        QCOMPARE(rowNames(window), names);
        // The flags are compared as one number, so gaining or losing any single item flag fails
        // here.
        for (int row = 0; row < elementList(window)->count(); ++row)
            QCOMPARE(int(elementList(window)->item(row)->flags()), 51);
        // Pressed before any row is clicked, so it lights the element "New" itself left the scene
        // on. On an empty list there is no target and the strip stays dark.
        click(window, "ButtonFill");
        QCOMPARE(shownLine(window), names.isEmpty() ? lineWith({}) : lineWith({{0, 99}}));
        QCOMPARE(litRows(window), lit);
    }

    void deleteContiguousRange()
    {
        MainApp &window = *m_window;
        typeInto(window, "EditCount", "5");
        click(window, "ButtonNew");
        // Lighting the last row first gives a survivor that can be told from Element0 after the
        // delete.
        clickRow(window, 4);
        click(window, "ButtonFill");               // Element4 lit
        clickRow(window, 1);
        clickRow(window, 3, Qt::ShiftModifier);    // rows 1..3, row 3 current
        QCOMPARE(elementList(window)->selectedItems().size(), 3);
        click(window, "ButtonDelete");
        QCOMPARE(rowNames(window), (QStringList{"Element0", "Element4"}));
        // The scene points at none, whatever the list's row changes did meanwhile.
        click(window, "ButtonFill");
        // Both checks are needed. A Fill landing on Element0 would show as "##" below, but
        // Element4 is lit already, so only the dark strip tells that Fill did not go there.
        QCOMPARE(shownLine(window), lineWith({}));
        QCOMPARE(litRows(window), QStringLiteral(".#"));
        // Two rows are left, yet the next name is Element5: numbering goes on from the rows made
        // so far, and deleting gives no number back.
        typeInto(window, "EditCount", "1");
        click(window, "ButtonNew");
        QCOMPARE(rowNames(window).last(), QStringLiteral("Element5"));
    }

    // When the current row is removed at the end of a list, Qt makes the row above it current. The
    // scene must not follow that move, or Fill would light Element1 and give ".#".
    void deleteCurrentRowAtTheEnd()
    {
        MainApp &window = *m_window;
        typeInto(window, "EditCount", "3");
        click(window, "ButtonNew");
        clickRow(window, 2);
        click(window, "ButtonDelete");
        QCOMPARE(rowNames(window), (QStringList{"Element0", "Element1"}));
        click(window, "ButtonFill");
        QCOMPARE(shownLine(window), lineWith({}));
        QCOMPARE(litRows(window), QStringLiteral(".."));
    }

    void deleteWithNothingSelected()
    {
        MainApp &window = *m_window;
        typeInto(window, "EditCount", "3");
        click(window, "ButtonNew");
        clickRow(window, 2);
        click(window, "ButtonDelete");             // leaves no row selected
        QVERIFY(elementList(window)->selectedItems().isEmpty());
        // With an empty selection this press must remove nothing, even though the list may still
        // have a current row.
        click(window, "ButtonDelete");
        QCOMPARE(rowNames(window), (QStringList{"Element0", "Element1"}));
        click(window, "ButtonFill");
        QCOMPARE(shownLine(window), lineWith({}));
    }

    void clearListRestartsNames()
    {
        MainApp &window = *m_window;
        typeInto(window, "EditCount", "3");
        click(window, "ButtonNew");
        // Set up before the click, because the question box is modal and the click does not return
        // until it is answered. The object is kept so that the test can ask whether the box came
        // at all.
        auto discard = answerUnsaved(QMessageBox::Discard);
        click(window, "ButtonClearList");
        QVERIFY(discard->answered());
        QCOMPARE(elementList(window)->count(), 0);
        QCOMPARE(shownLine(window), lineWith({}));
        typeInto(window, "EditCount", "1");
        click(window, "ButtonNew");
        // Clearing the list starts the numbers again, unlike deleting rows: without that the name
        // here would be Element3.
        QCOMPARE(rowNames(window), QStringList{"Element0"});
    }

    // Rows are tied to their lines by identity, not by name.
    void renamedRowsKeepTheirLines()
    {
        MainApp &window = *m_window;
        typeInto(window, "EditCount", "3");
        click(window, "ButtonNew");
        QVERIFY(renameRow(window, 0, QStringLiteral("same")));
        // Rows 0 and 2 now carry the same text, so a lookup by name could pick row 0 and light
        // "#.." instead of the clicked row.
        QVERIFY(renameRow(window, 2, QStringLiteral("same")));
        QCOMPARE(rowNames(window), (QStringList{"same", "Element1", "same"}));
        clickRow(window, 2);
        click(window, "ButtonFill");
        QCOMPARE(litRows(window), QStringLiteral("..#"));
    }

    // A click on a row inside a selection of several rows selects that row
    // and renames nothing; renaming starts with a second click on the single
    // current row, a double click, or F2.
    void clickInsideASelection()
    {
        MainApp &window = *m_window;
        typeInto(window, "EditCount", "5");
        click(window, "ButtonNew");
        QListWidget *list = elementList(window);
        // Longer than the double click interval for two reasons: two clicks with this wait between
        // them are not joined into a double click, and an editor that the view opens after its own
        // delay has had time to appear before the test says there is none.
        const int pause = QApplication::doubleClickInterval() + 100;
        // The view makes its editor a child of the viewport. One that was closed may still exist
        // until it is deleted, so it counts only while visible; the search is repeated on each
        // call for the same reason.
        auto editing = [list] {
            QLineEdit *editor = list->viewport()->findChild<QLineEdit *>();
            return editor && editor->isVisible() ? editor : nullptr;
        };
        // Walks the rows from the top, so the result is in ascending order and can be compared
        // directly, whatever order the rows were selected in.
        auto selected = [list] {
            QList<int> rows;
            for (int row = 0; row < list->count(); ++row)
                if (list->item(row)->isSelected())
                    rows << row;
            return rows;
        };
        clickRow(window, 1);
        QTest::qWait(pause);
        clickRow(window, 3, Qt::ShiftModifier);
        QCOMPARE(selected(), (QList<int>{1, 2, 3}));
        QTest::qWait(pause);

        // Row 2 lies inside the selection 1 to 3. The wait after the click is what gives the check
        // for no editor its meaning, since a delayed one would be open by then.
        clickRow(window, 2);
        QTest::qWait(pause);
        QVERIFY(!editing());
        QCOMPARE(selected(), QList<int>{2});
        QCOMPARE(list->currentRow(), 2);
        click(window, "ButtonFill");                   // the strip edits it
        QCOMPARE(rowMiniatures(window).value(2), lineWith({{0, 99}}));

        clickRow(window, 2);                           // now the single current row
        // The editor opens only once the view's delay has passed, so this waits for it instead of
        // checking at once.
        QTRY_VERIFY(editing());
        QTest::keyClick(editing(), Qt::Key_Escape);
        QTRY_VERIFY(!editing());

        // Item rectangles are in viewport coordinates, so these events are sent to the viewport,
        // not to the list.
        const QPoint four = list->visualItemRect(list->item(4)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, four);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, four);
        QTRY_VERIFY(editing());
        QCOMPARE(list->currentRow(), 4);
        QTest::keyClick(editing(), Qt::Key_Escape);
        QTRY_VERIFY(!editing());

        // Keeps the click on row 0 apart from the double click before it, so that F2 alone is what
        // opens the editor.
        QTest::qWait(pause);
        clickRow(window, 0);
        QTest::keyClick(list, Qt::Key_F2);
        QTRY_VERIFY(editing());
        QCOMPARE(list->currentRow(), 0);
    }

    void sortingOnPlacesNewRowsByText()
    {
        MainApp &window = *m_window;
        // Ten rows are made and nine deleted so that the next numbers have two digits, where order
        // by text and order by number differ.
        typeInto(window, "EditCount", "10");
        click(window, "ButtonNew");
        clickRow(window, 0);
        clickRow(window, 8, Qt::ShiftModifier);
        click(window, "ButtonDelete");
        QCOMPARE(rowNames(window), QStringList{"Element9"});
        // The slot is called by name; invokeMethod returns false if no slot matches, which the
        // check turns into a failure.
        QVERIFY(QMetaObject::invokeMethod(&window, "OnSortedChanged", Q_ARG(int, 2)));
        QVERIFY(elementList(window)->isSortingEnabled());
        typeInto(window, "EditCount", "3");
        click(window, "ButtonNew");
        // Text order puts Element10 before Element9, because '1' sorts before '9'.
        QCOMPARE(rowNames(window), (QStringList{"Element10", "Element11", "Element12", "Element9"}));
        click(window, "ButtonFill");               // the scene is on Element12
        // The newest element sits in row 2 of 4, so the scene has to follow the element and not
        // simply take the last row.
        QCOMPARE(litRows(window), QStringLiteral("..#."));
        // The value 1 switches sorting off, so the slot does not treat just any nonzero value as
        // on.
        QVERIFY(QMetaObject::invokeMethod(&window, "OnSortedChanged", Q_ARG(int, 1)));
        QVERIFY(!elementList(window)->isSortingEnabled());
    }

    // Steps a user takes, each followed by a click on one cell of the strip:
    // that click must change the highlighted row's line and no other, or
    // nothing at all when no row is highlighted.
    //   N<n> New with Count n     C<r> click row r      D Delete      X Clear list
    //   P    a Single show played to its end             S a show stopped by STOP!
    //   R<r> during a running show, click row r (already current); T STOP!
    //   I<h> Load Image of h rows  L Load list of a two-row file
    //   F    the list takes the focus (Tab)   B a click on the list's scroll bar
    void stripEditsTheHighlightedRow_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::newRow("New with Count 0 highlights the last element") << "N3 C1 N0";
        QTest::newRow("New with Count -1") << "N2 C0 N-1";
        QTest::newRow("New with Count 0 on an empty list") << "N0";
        QTest::newRow("Delete leaves no row, a click on any row edits it") << "N3 C1 D C1 C0";
        QTest::newRow("Clear list, then New") << "N2 C0 X N1";
        QTest::newRow("a Single show ends on the highlighted row") << "N3 C0 P";
        QTest::newRow("a stopped show goes back to the highlighted row") << "N3 C2 S";
        QTest::newRow("a show ends on nothing when no row is highlighted") << "N3 C1 D P";
        QTest::newRow("clicking the current row during a show") << "N3 C2 R2 T";
        QTest::newRow("Load Image leaves no row") << "N2 C0 I3 C2";
        QTest::newRow("Load list leaves no row") << "N3 C2 L C1";
        QTest::newRow("Tab into the list after a load") << "N2 I3 F";
        QTest::newRow("Tab into the list after Delete") << "N3 C1 D F";
        // Sixty rows overflow the list, which is what makes its scroll bar visible for step B.
        QTest::newRow("the scroll bar after a load") << "N2 I60 B";
    }
    void stripEditsTheHighlightedRow()
    {
        QFETCH(QString, steps);
        MainApp &window = *m_window;
        QListWidget *list = elementList(window);
        QTemporaryDir dir;
        BoxRecorder boxes(&window);                // discards unsaved work when asked
        // Moves on by one after each step, so each click hits a cell of its own: the five steps of
        // "N3 C1 D C1 C0" use cells 10 to 14. A change left over from an earlier step cannot pass
        // for the new one.
        int cell = 10;
        for (const QString &step : steps.split(u' ')) {
            // Whatever follows the letter, sign included: "N-1" gives -1. Steps without a number
            // give 0, which they do not use.
            const int n = step.mid(1).toInt();
            switch (step.at(0).unicode()) {
            case 'N': typeInto(window, "EditCount", QString::number(n)); click(window, "ButtonNew"); break;
            case 'C': clickRow(window, n); break;
            case 'D': click(window, "ButtonDelete"); break;
            case 'B': {
                QScrollBar *bar = list->verticalScrollBar();
                QVERIFY(bar->isVisible());
                QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - 20));
                list->scrollToTop();
                break;
            }
            case 'F':
                // Focus goes elsewhere first, because setFocus on a widget that already has it
                // sends no focus event, and that event is when a view may pick a current row by
                // itself.
                widget<QWidget>(window, "EditCount")->setFocus(Qt::TabFocusReason);
                list->setFocus(Qt::BacktabFocusReason);
                break;
            case 'X': click(window, "ButtonClearList"); break;
            case 'P':
                click(window, "RadioSingle");
                typeInto(window, "EditFPS", "1000");
                click(window, "ButtonShowList");
                // The button reads "STOP!" while a show runs, so its return to "Show List" marks
                // the end of the show.
                QTRY_COMPARE(widget<QAbstractButton>(window, "ButtonShowList")->text(), QStringLiteral("Show List"));
                break;
            case 'S':
            case 'R':
                // Slow enough that the strip is on row 0 while we act.
                click(window, "RadioRepeat");
                typeInto(window, "EditFPS", "1");
                click(window, "ButtonShowList");
                QTRY_COMPARE(widget<QLabel>(window, "LabelCurrent")->text(), QStringLiteral("Element0"));
                // S stops the show here. R leaves it running, so the cell click at the end of the
                // loop comes in mid-show and must change row n, not Element0, which the show has
                // on the strip.
                if (step.at(0) == u'S') {
                    click(window, "ButtonShowList");
                } else {
                    // Makes sure the click below does not change the current row, which is the
                    // case this step is about.
                    QCOMPARE(list->currentRow(), n);
                    clickRow(window, n);
                }
                break;
            case 'T': click(window, "ButtonShowList"); break;
            case 'I': {
                // One pixel per cell: 100 wide for cells 0 to 99, and n high for n rows.
                QImage image(100, n, QImage::Format_RGB32);
                image.fill(Qt::white);
                const QString path = dir.filePath("rows.png");
                QVERIFY(image.save(path));
                auto dialog = answerFileDialog(path);
                click(window, "ButtonLoadImage");
                QVERIFY(dialog->answered());
                break;
            }
            case 'L': {
                const QString path = dir.filePath("two.ll");
                QFile file(path);
                QVERIFY(file.open(QIODevice::WriteOnly));
                // Two dark rows named a and b, each a name, 100 times ";0" and a line end. The
                // file is opened without text mode, so "\r\n" is written as it stands on any
                // platform.
                file.write("a" + QByteArray(";0").repeated(100) + "\r\nb" + QByteArray(";0").repeated(100) + "\r\n");
                // Closed before the load, so that buffered bytes are in the file when the window
                // reads it.
                file.close();
                auto dialog = answerFileDialog(path);
                click(window, "ButtonLoadList");
                QVERIFY(dialog->answered());
                break;
            }
            default: QFAIL("bad step");
            }
            const int current = list->currentRow();
            if (current >= 0)
                QVERIFY2(list->item(current)->isSelected(), qPrintable(step));   // the highlight is visible
            // Taken after the step and before the click, so it holds whatever the step did, and
            // the comparison sees the click alone. With no current row it stays unchanged, which
            // demands that the click do nothing.
            QStringList expected = rowMiniatures(window);
            if (current >= 0)
                expected[current][cell] = expected[current][cell] == u'#' ? u'.' : u'#';
            sendMouse(strip(window), QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, cellPoint(cell));
            sendMouse(strip(window), QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, cellPoint(cell));
            QCOMPARE(rowMiniatures(window), expected);
            ++cell;
        }
        // For a list of steps that ends with R and no T: the show is stopped before the window
        // goes.
        if (widget<QAbstractButton>(window, "ButtonShowList")->text() == QLatin1String("STOP!"))
            click(window, "ButtonShowList");
    }

    // Every row shows its line under its name, and a change shows in its
    // row without repainting the others.
    void rowsShowTheirLines()
    {
        MainApp &window = *m_window;
        typeInto(window, "EditCount", "4");
        click(window, "ButtonNew");
        clickRow(window, 1);
        // A press and release on one cell lights just that cell. The expected line is {{0, 0}}
        // since a range includes both its ends.
        sendMouse(strip(window), QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, cellPoint(0));
        sendMouse(strip(window), QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, cellPoint(0));
        clickRow(window, 2);
        click(window, "ButtonFill");
        QCOMPARE(rowMiniatures(window),
                 (QStringList{lineWith({}), lineWith({{0, 0}}), lineWith({{0, 99}}), lineWith({})}));

        // What the list repaints while a line changes.
        struct PaintSpy : QObject
        {
            QRegion painted;
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() == QEvent::Paint)
                    painted += static_cast<QPaintEvent *>(event)->region();
                // False lets the event go on to the viewport, so the list paints as usual while it
                // is watched.
                return false;
            }
        } spy;
        QListWidget *list = elementList(window);
        clickRow(window, 3);
        // Moving the selection repaints rows 2 and 3. That has to be over before the spy is
        // installed, or row 2 would count as repainted by the edit.
        QTest::qWait(30);
        list->viewport()->installEventFilter(&spy);
        sendMouse(strip(window), QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, cellPoint(40));
        sendMouse(strip(window), QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, cellPoint(40));
        QTest::qWait(15);                          // one picture tick
        // Taken off before the checks, so only painting between the click and this point is
        // recorded.
        list->viewport()->removeEventFilter(&spy);
        const QRect row3 = list->visualItemRect(list->item(3));
        // Checked apart from the next line, so that a change that was not painted is not reported
        // as too much painting.
        QVERIFY(!spy.painted.isEmpty());
        // Paint regions and item rectangles share the viewport's coordinates. The bounding
        // rectangle has to fit inside row 3, so a single pixel painted in another row fails.
        QVERIFY2(row3.contains(spy.painted.boundingRect()), "rows that did not change were repainted");
        QCOMPARE(rowMiniatures(window).at(3), lineWith({{40, 40}}));
    }

    // A name too long for the list shows whole in its row's tool tip, as
    // typed (markup too); a name that fits has none.
    void longNameInToolTip()
    {
        MainApp &window = *m_window;
        typeInto(window, "EditCount", "2");
        click(window, "ButtonNew");
        QListWidget *list = elementList(window);
        // Sixty wide letters overflow the row, while the tag and the ampersand would be lost or
        // altered if the tip took the name as markup.
        const QString longName = "<b>" + QString(60, u'W') + " & the end";
        QVERIFY(renameRow(window, 0, longName));
        QCOMPARE(list->item(0)->text(), longName);

        auto hover = [list](int row) {
            const QPoint at = list->visualItemRect(list->item(row)).center();
            // Sent directly, so the test need not rest the mouse and wait for Qt's hover delay.
            // The event carries the point twice: within the viewport to find the row, and on the
            // screen to place the tip.
            QHelpEvent event(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
            QApplication::sendEvent(list->viewport(), &event);
        };
        hover(1);
        QTRY_VERIFY(!QToolTip::isVisible());
        hover(0);
        QTRY_VERIFY(QToolTip::isVisible());
        QTextDocument shown;
        // Reads the tip as rich text, the way it is displayed. Escaped characters come back as
        // typed; an unescaped <b> would vanish and the comparison would fail.
        shown.setHtml(QToolTip::text());
        QCOMPARE(shown.toPlainText(), longName);
        // Moving to a name that fits must also take away the tip still showing from row 0; hiding
        // may take a moment, hence the wait.
        hover(1);
        QTRY_VERIFY(!QToolTip::isVisible());
    }

private:
    // Owned by the fixture: filled by init, and empty again after cleanup.
    std::unique_ptr<MainApp> m_window;
};

QTEST_MAIN(ElementListTest)
#include "tst_elementlist.moc"
