// The window as a keyboard user drives it: the strip drawn with keys, the
// shortcuts of the common actions, and the keys of the list and the fields.

#include "ListSupport.h"

#include <QGraphicsView>
#include <QTemporaryDir>

using namespace lumiplex_test;

static void sendKey(QWidget *target, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers)
{
    QKeyEvent event(type, key, modifiers);
    QApplication::sendEvent(target, &event);
}

// Keys on the strip, written as a script of tokens:
//   R L H E S   Right, Left, Home, End, Space
//   < >         Shift goes down / comes up
//   r l h e     Right, Left, Home, End while Shift is held
//   U           Ctrl+Z          F  the Fill button       tO  the tool On
//   M<c>        a mouse click on cell c
static void keys(QWidget &window, const QString &script)
{
    QWidget *view = widget<QGraphicsView>(window, "LaserLine");
    for (const QString &token : script.split(u' ', Qt::SkipEmptyParts)) {
        const QChar op = token.at(0);
        const bool shifted = op.isLower() && token != QLatin1String("tO");
        const Qt::KeyboardModifiers mods = shifted ? Qt::ShiftModifier : Qt::NoModifier;
        int key = 0;
        switch (op.toUpper().unicode()) {
        case 'R': key = Qt::Key_Right; break;
        case 'L': key = Qt::Key_Left; break;
        case 'H': key = Qt::Key_Home; break;
        case 'E': key = Qt::Key_End; break;
        case 'S': key = Qt::Key_Space; break;
        case '<': sendKey(view, QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier); continue;
        case '>': sendKey(view, QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier); continue;
        case 'U': QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier); continue;
        case 'F': click(window, "ButtonFill"); continue;
        case 'T': click(window, "RadioEditToolOn"); continue;
        case 'M': {
            const QPoint at = cellPoint(token.mid(1).toInt());
            sendMouse(strip(window), QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, at);
            sendMouse(strip(window), QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, at);
            continue;
        }
        default: qFatal("bad token");
        }
        sendKey(view, QEvent::KeyPress, key, mods);
        sendKey(view, QEvent::KeyRelease, key, mods);
    }
}

class KeyboardTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_window = openWindow();
        QVERIFY(m_window);
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    }
    void cleanup() { m_window.reset(); }

    void drawWithKeys_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("shown");
        QTest::newRow("Space at the start") << "S" << lineWith({{0, 0}});
        QTest::newRow("Right moves the cursor") << "R R R S" << lineWith({{3, 3}});
        QTest::newRow("Left stops at cell 0") << "H L S" << lineWith({{0, 0}});
        QTest::newRow("End, and Right stops at cell 99") << "E R S" << lineWith({{99, 99}});
        QTest::newRow("Shift stroke to the right") << "R R < r r r >" << lineWith({{2, 5}});
        QTest::newRow("Shift stroke to the left") << "R R R R R < l l >" << lineWith({{3, 5}});
        QTest::newRow("Shift stroke out and back") << "R R < r r r l >" << lineWith({{2, 4}});
        QTest::newRow("Shift+End") << "E L L < h >" << lineWith({{0, 97}});
        QTest::newRow("two strokes toggle where they meet") << "R R < r r > < r r >" << lineWith({{2, 3}, {5, 6}});
        QTest::newRow("the On tool") << "tO R R < r r > < l l l l >" << lineWith({{0, 4}});
        QTest::newRow("Space toggles over Fill") << "F R R S" << lineWith({{0, 1}, {3, 99}});
        QTest::newRow("Undo takes a stroke back whole") << "S R R < r r > U" << lineWith({{0, 0}});
        QTest::newRow("Undo takes one Space back") << "S R S U" << lineWith({{0, 0}});
        QTest::newRow("a mouse click moves the cursor") << "M7 S" << lineWith({});
    }
    void drawWithKeys()
    {
        QFETCH(QString, script);
        QFETCH(QString, shown);
        MainApp &window = *m_window;
        click(window, "ButtonNew");
        widget<QGraphicsView>(window, "LaserLine")->setFocus(Qt::TabFocusReason);
        keys(window, script);
        QCOMPARE(shownLine(window), shown);
    }

    // With the keys the strip shows a blue frame and its cursor; without
    // them, neither.
    void focusFrameAndCursorShow()
    {
        MainApp &window = *m_window;
        click(window, "ButtonNew");
        auto *view = widget<QGraphicsView>(window, "LaserLine");
        const QRgb highlight = view->palette().color(QPalette::Active, QPalette::Highlight).rgb();
        auto frameAndCursor = [&](int cell) {
            QTest::qWait(20);
            const QImage shot = view->grab().toImage();   // the frame is 1 px around the 800 x 8 strip
            return std::make_pair(shot.pixel(400, 0) == highlight, shot.pixel(1 + cell * 8, 1 + 4) == highlight);
        };
        widget<QListWidget>(window, "List")->setFocus(Qt::TabFocusReason);
        QCOMPARE(frameAndCursor(0), std::make_pair(false, false));
        view->setFocus(Qt::TabFocusReason);
        QCOMPARE(frameAndCursor(0), std::make_pair(true, true));
        keys(window, "R R");
        QCOMPARE(frameAndCursor(2), std::make_pair(true, true));
        QCOMPARE(frameAndCursor(0), std::make_pair(true, false));
        // The cursor is an outline: the cell inside shows its own colour.
        QCOMPARE(view->grab().toImage().pixel(1 + 2 * 8 + 4, 1 + 4), 0xFFFFFFFFu);
    }

    void shortcuts()
    {
        MainApp &window = *m_window;
        QTemporaryDir dir;
        click(window, "ButtonNew");
        click(window, "ButtonFill");
        QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);         // Undo
        QCOMPARE(shownLine(window), lineWith({}));

        const QString path = dir.filePath("keys.ll");
        auto save = answerFileDialog(path);
        QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);         // Save list
        QVERIFY(save->answered());
        QVERIFY(QFile::exists(path));
        window.activateWindow();                   // as the desktop does when a dialog closes
        QVERIFY(QTest::qWaitForWindowActive(&window));

        QString filter;
        auto open = answerFileDialog(QString(), &filter);
        QTest::keyClick(&window, Qt::Key_O, Qt::ControlModifier);         // Load list (cancelled)
        QVERIFY(open->answered());
        QCOMPARE(filter, QStringLiteral("Laser List (*.ll);;All files (*.*)"));
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);         // Beenden
        QVERIFY(!window.isVisible());
    }

    void listKeys()
    {
        MainApp &window = *m_window;
        typeInto(window, "EditCount", "3");
        QTest::keyClick(widget<QLineEdit>(window, "EditCount"), Qt::Key_Return);   // presses New
        QCOMPARE(rowNames(window), (QStringList{"Element0", "Element1", "Element2"}));
        QListWidget *list = elementList(window);
        list->setFocus(Qt::TabFocusReason);

        // F2 renames the current row; Delete in its editor edits the name.
        list->setCurrentRow(1);
        QTest::keyClick(list, Qt::Key_F2);
        QLineEdit *editor = nullptr;
        QTRY_VERIFY((editor = list->viewport()->findChild<QLineEdit *>()) && editor->isVisible());
        QTest::keyClick(editor, Qt::Key_Home);
        QTest::keyClick(editor, Qt::Key_Delete);
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(rowNames(window), (QStringList{"Element0", "lement1", "Element2"}));

        // Delete, with the list's focus, deletes the selected rows.
        list->setFocus(Qt::TabFocusReason);
        clickRow(window, 0);
        clickRow(window, 1, Qt::ShiftModifier);
        QTest::keyClick(list, Qt::Key_Delete);
        QCOMPARE(rowNames(window), QStringList{"Element2"});
        // Elsewhere the key is the field's own.
        typeInto(window, "EditFPS", "30");
        QTest::keyClick(widget<QLineEdit>(window, "EditFPS"), Qt::Key_Home);
        QTest::keyClick(widget<QLineEdit>(window, "EditFPS"), Qt::Key_Delete);
        QCOMPARE(rowNames(window), QStringList{"Element2"});
        QCOMPARE(widget<QLineEdit>(window, "EditFPS")->text(), QStringLiteral("0"));
    }

    // Return in the FPS field starts the show, and stops it again.
    void returnInFpsStartsAndStops()
    {
        MainApp &window = *m_window;
        click(window, "ButtonNew");
        typeInto(window, "EditFPS", "50");
        auto *fps = widget<QLineEdit>(window, "EditFPS");
        QTest::keyClick(fps, Qt::Key_Return);
        QCOMPARE(widget<QAbstractButton>(window, "ButtonShowList")->text(), QStringLiteral("STOP!"));
        QTest::keyClick(fps, Qt::Key_Return);
        QCOMPARE(widget<QAbstractButton>(window, "ButtonShowList")->text(), QStringLiteral("Show List"));
    }

private:
    std::unique_ptr<MainApp> m_window;
};

QTEST_MAIN(KeyboardTest)
#include "tst_keyboard.moc"
