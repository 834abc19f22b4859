#include "PtySupport.h"
#include "WindowSupport.h"
#include "projector/PortLookup.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMetaMethod>
#include <QRadioButton>
#include <QScrollBar>
#include <QStatusBar>

#include <algorithm>
#include <map>

using namespace lumiplex_test;

struct WidgetRow
{
    const char *name;
    const char *className;
    const char *parent;
    const char *text;
};

// The form as designed: every widget with its parent and text. Where each one
// sits is left to the layouts, which size it for its text.
static const WidgetRow kForm[] = {
    {"LaserLine", "QGraphicsView", "m_centralwidget", nullptr},
    {"groupBox", "QGroupBox", "m_centralwidget", "Edit Tool"},
    {"RadioEditToolToggle", "QRadioButton", "groupBox", "Toggle"},
    {"RadioEditToolOn", "QRadioButton", "groupBox", "On"},
    {"RadioEditToolOff", "QRadioButton", "groupBox", "Off"},
    {"groupBox_2", "QGroupBox", "m_centralwidget", "Clean Up"},
    {"ButtonFill", "QPushButton", "groupBox_2", "Fill"},
    {"ButtonClear", "QPushButton", "groupBox_2", "Clear"},
    {"ButtonUndo", "QPushButton", "groupBox_2", "Undo"},
    {"groupBox_4", "QGroupBox", "m_centralwidget", "List"},
    {"List", "QListWidget", "groupBox_4", nullptr},
    {"ButtonSaveList", "QPushButton", "groupBox_4", "Save list"},
    {"ButtonLoadList", "QPushButton", "groupBox_4", "Load list"},
    {"ButtonNew", "QPushButton", "groupBox_4", "New"},
    {"ButtonDelete", "QPushButton", "groupBox_4", "Delete"},
    {"EditCount", "QLineEdit", "groupBox_4", "1"},
    {"label", "QLabel", "groupBox_4", "Count:"},
    {"ButtonLoadImage", "QPushButton", "groupBox_4", "Load Image"},
    {"ButtonClearList", "QPushButton", "groupBox_4", "Clear list"},
    {"groupBox_5", "QGroupBox", "m_centralwidget", "Lasershow"},
    {"ButtonTestSelected", "QPushButton", "groupBox_5", "Test selected"},
    {"ButtonShowList", "QPushButton", "groupBox_5", "Show List"},
    {"label_2", "QLabel", "groupBox_5", "FPS:"},
    {"EditFPS", "QLineEdit", "groupBox_5", "30"},
    {"RadioRepeat", "QRadioButton", "groupBox_5", "Repeat"},
    {"RadioSingle", "QRadioButton", "groupBox_5", "Single"},
    {"label_5", "QLabel", "groupBox_5", "Current:"},
    {"LabelCurrent", "QLabel", "groupBox_5", "none"},
    {"groupBox_3", "QGroupBox", "m_centralwidget", "Serial Interface"},
    {"label_3", "QLabel", "groupBox_3", "Com Port:"},
    {"ButtonConnect", "QPushButton", "groupBox_3", "Connect"},
    {"label_4", "QLabel", "groupBox_3", "Baudrate:"},
    {"ComboBaud", "QComboBox", "groupBox_3", nullptr},
    {"ComboPort", "QComboBox", "groupBox_3", nullptr},
};

// What the program added to the form: Blackout, the hold, the Music group
// and the timeline, the show's length in the status bar. Their texts must
// fit as the designed ones do; a hidden group is not looked at.
static const WidgetRow kAdded[] = {
    {"ButtonBlackout", "QPushButton", "groupBox_5", "Blackout"},
    {"labelHold", "QLabel", "groupBox_4", "Hold"},
    {"EditHold", "QLineEdit", "groupBox_4", nullptr},
    {"groupMusic", "QGroupBox", "m_centralwidget", "Music"},
    {"ButtonMusic", "QPushButton", "groupMusic", nullptr},
    {"LabelMusic", "QLabel", "groupMusic", nullptr},
    {"labelOffset", "QLabel", "groupMusic", "Offset (ms):"},
    {"EditOffset", "QLineEdit", "groupMusic", nullptr},
    {"RadioStepFPS", "QRadioButton", "groupMusic", nullptr},
    {"RadioStepBeats", "QRadioButton", "groupMusic", nullptr},
    {"labelStepsPerBeat", "QLabel", "groupMusic", "/beat"},
    {"ComboStepsPerBeat", "QComboBox", "groupMusic", nullptr},
    {"ButtonTap", "QPushButton", "groupMusic", nullptr},
    {"ButtonClearBeats", "QPushButton", "groupMusic", nullptr},
    {"ButtonDetectBeats", "QPushButton", "groupMusic", "Detect again"},
    {"MusicView", "MusicWaveView", "groupMusic", nullptr},
    {"Timeline", "TimelineView", "groupMusic", nullptr},
    {"LabelShowLength", "QLabel", "m_statusBar", nullptr},
};

static QString textOf(QWidget *w)
{
    if (auto *g = qobject_cast<QGroupBox *>(w)) return g->title();
    if (auto *b = qobject_cast<QAbstractButton *>(w)) return b->text();
    if (auto *l = qobject_cast<QLabel *>(w)) return l->text();
    if (auto *e = qobject_cast<QLineEdit *>(w)) return e->text();
    return QString();
}

static QStringList itemsOf(QComboBox *box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

static QString describe(QWidget *w, const QSize &needed)
{
    return QStringLiteral("%1 is %2x%3, needs %4x%5")
        .arg(w->objectName())
        .arg(w->width()).arg(w->height())
        .arg(needed.width()).arg(needed.height());
}

// The width a line edit needs to show `text` whole: its size hint makes room
// for 17 'x', whatever it holds, so that room is swapped for the text.
static int lineEditWidthFor(QLineEdit *edit, const QString &text)
{
    const QFontMetrics fm = edit->fontMetrics();
    return edit->sizeHint().width() - 17 * fm.horizontalAdvance(QLatin1Char('x')) + fm.horizontalAdvance(text);
}

// Everything in the form that would cut a text, or hide one widget under
// another: one line per fault, empty when the form shows everything.
static QStringList whatIsCut(QWidget &window)
{
    QStringList faults;
    std::vector<WidgetRow> rows(std::begin(kForm), std::end(kForm));
    for (const WidgetRow &row : kAdded)
        if (widget<QWidget>(window, row.name)->isVisible())
            rows.push_back(row);
    for (const WidgetRow &row : rows) {
        QWidget *w = widget<QWidget>(window, row.name);
        const QWidget *parent = w->parentWidget();
        if (!QRect(QPoint(0, 0), parent->size()).contains(w->geometry()))
            faults << QStringLiteral("%1 sticks out of %2").arg(row.name, parent->objectName());
        for (const WidgetRow &other : rows) {
            if (qstrcmp(row.name, other.name) < 0 && qstrcmp(row.parent, other.parent) == 0
                && w->geometry().intersects(widget<QWidget>(window, other.name)->geometry()))
                faults << QStringLiteral("%1 overlaps %2").arg(row.name, other.name);
        }
        QList<QSize> needed;
        if (auto *edit = qobject_cast<QLineEdit *>(w)) {
            // Room for its text and a three-digit number, at the full height.
            const int width = std::max(lineEditWidthFor(edit, edit->text()), lineEditWidthFor(edit, "100"));
            needed << QSize(width, edit->sizeHint().height());
        } else if (qobject_cast<QGroupBox *>(w)) {
            // The contents; the title. The Music group's waveform would take
            // any room it is given, and needs only its minimum.
            if (qstrcmp(row.name, "groupMusic") != 0)
                needed << w->sizeHint();
            needed << w->minimumSizeHint();
        } else if (qobject_cast<QAbstractButton *>(w) || qobject_cast<QLabel *>(w)
                   || qobject_cast<QComboBox *>(w)) {
            needed << w->sizeHint();
        }
        for (const QSize &size : needed)
            if (size.width() > w->width() || size.height() > w->height())
                faults << describe(w, size);
    }
    return faults;
}

// Sets the application's font for the life of the fixture; 0 keeps the
// platform's.
class AppFont
{
public:
    explicit AppFont(int pointSize) : m_saved(QApplication::font())
    {
        if (pointSize > 0) {
            QFont font = m_saved;
            font.setPointSize(pointSize);
            QApplication::setFont(font);
        }
    }
    ~AppFont() { QApplication::setFont(m_saved); }

private:
    QFont m_saved;
};

// The strip at its designed place, with one pixel per scene unit inside its
// one-pixel frame: the mouse and the preview rely on it.
static void checkStrip(QWidget &window)
{
    auto *view = widget<QGraphicsView>(window, "LaserLine");
    QCOMPARE(view->parentWidget()->objectName(), QStringLiteral("m_centralwidget"));
    QCOMPARE(view->geometry(), QRect(20, 30, 802, 10));
    QCOMPARE(view->viewport()->geometry(), QRect(1, 1, 800, 8));
    QCOMPARE(view->mapFromScene(QPointF(0, 0)), QPoint(0, 0));
    QCOMPARE(view->mapFromScene(QPointF(799, 7)), QPoint(799, 7));
}

// The widgets Tab can move to, in the order of the focus chain. (A widget with
// a focus proxy, as the strip's viewport, hands its focus on.)
static QStringList focusChainFrom(QWidget *start)
{
    QStringList names;
    QWidget *w = start;
    do {
        if ((w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() && w->isVisible() && w->isEnabled())
            names << w->objectName();
        w = w->nextInFocusChain();
    } while (w != start);
    return names;
}

// Reading order: the list, its buttons top to bottom, the strip, the edit
// tools, Clean Up, Lasershow, Serial Interface, Music.
static const QStringList kTabOrder = {
    "List", "EditCount", "ButtonNew", "ButtonDelete", "ButtonSaveList", "ButtonLoadList",
    "ButtonLoadImage", "ButtonClearList", "EditHold", "LaserLine", "RadioEditToolToggle", "RadioEditToolOn",
    "RadioEditToolOff", "ButtonFill", "ButtonClear", "ButtonUndo", "ButtonTestSelected", "ButtonLive", "EditFPS",
    "RadioRepeat", "RadioSingle", "ButtonBlackout", "ButtonShowList", "ComboPort", "ComboBaud",
    "ButtonConnect", "ButtonOutputs", "EditLightDelay", "ButtonMusic", "EditOffset", "RadioStepFPS", "RadioStepBeats", "ComboStepsPerBeat",
    "ButtonTap", "ButtonClearBeats", "ButtonDetectBeats", "MusicView", "Timeline"};


class WindowTest : public QObject
{
    Q_OBJECT

private slots:
    void formAsDesigned_data()
    {
        QTest::addColumn<int>("pointSize");
        QTest::newRow("platform font") << 0;
        for (int points = 9; points <= 12; ++points)
            QTest::newRow(qPrintable(QStringLiteral("%1 points").arg(points))) << points;
    }

    void formAsDesigned()
    {
        QFETCH(int, pointSize);
        AppFont font(pointSize);
        auto window = openWindow();
        QVERIFY(window);
        QCOMPARE(window->objectName(), QStringLiteral("MainApp"));
        QCOMPARE(window->windowTitle(), QStringLiteral("Lumiplex v0.2"));
#ifdef _WIN32
        // Wine's offscreen "Sans Serif" is wider than the faces of a Windows
        // desktop (see below): from 10 points the form needs more than 840
        // pixels, and the window is as wide as it needs.
        if (UnderWine() && window->width() > 840)
            QCOMPARE(window->size(), QSize(window->minimumSizeHint().width(), 600));
        else
#endif
            QCOMPARE(window->size(), QSize(840, 600));
        QCOMPARE(window->windowModality(), Qt::NonModal);
        QCOMPARE(window->centralWidget()->objectName(), QStringLiteral("m_centralwidget"));
        for (const WidgetRow &row : kForm) {
            QWidget *w = widget<QWidget>(*window, row.name);
            QVERIFY2(w->inherits(row.className), row.name);
            QCOMPARE(w->parentWidget()->objectName(), QString::fromLatin1(row.parent));
            QVERIFY2(w->isVisible(), row.name);
            if (row.text)
                QCOMPARE(textOf(w), QString::fromUtf8(row.text));
        }
        checkStrip(*window);
        if (QTest::currentTestFailed())
            return;
#ifdef _WIN32
        // Offscreen, Qt for Windows asks for "Sans Serif", which Wine renders
        // wider than any face a Windows desktop uses: the widths say nothing,
        // at the platform's size as at 12 points.
        QSKIP("Text widths under Wine's offscreen fonts are not those of a Windows desktop");
#endif
        const QStringList cut = whatIsCut(*window);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
    }

    // A taller window shows more of the list; the rest stays where it was,
    // and no window size cuts a text.
    void listGrowsWithWindow()
    {
        auto window = openWindow();
        QVERIFY(window);
        typeInto(*window, "EditCount", "100");
        click(*window, "ButtonNew");
        auto *list = widget<QListWidget>(*window, "List");
        QCOMPARE(list->count(), 100);
        auto visibleRows = [list] {
            int rows = 0;
            for (int i = 0; i < list->count(); ++i)
                rows += list->viewport()->rect().contains(list->visualItemRect(list->item(i))) ? 1 : 0;
            return rows;
        };
        const int rowsBefore = visibleRows();
        const int heightBefore = list->height();
        std::map<QString, QRect> placed;
        for (const WidgetRow &row : kForm)
            placed[row.name] = widget<QWidget>(*window, row.name)->geometry();

        window->resize(1000, 800);
        QTRY_COMPARE(window->size(), QSize(1000, 800));
        QCOMPARE(list->height(), heightBefore + 200);
#ifdef _WIN32
        // Rows drawn in Wine's offscreen "Sans Serif" come out a few pixels
        // wider than the list, so no row counts as wholly in view.
        QSKIP("Row widths under Wine's offscreen fonts are not those of a Windows desktop");
#endif
        QVERIFY2(visibleRows() > rowsBefore, qPrintable(QString::number(visibleRows())));
        for (const WidgetRow &row : kForm) {
            if (qstrcmp(row.name, "List") == 0 || qstrcmp(row.name, "groupBox_4") == 0)
                continue;
            QCOMPARE(widget<QWidget>(*window, row.name)->geometry(), placed[row.name]);
        }
        checkStrip(*window);
        if (QTest::currentTestFailed())
            return;

        // Made small, it stops where its contents would start to be cut.
        window->resize(300, 200);
        QTest::qWait(20);
        QCOMPARE(window->size(), window->minimumSize());
        QVERIFY(window->width() > 300 && window->height() > 200);
        checkStrip(*window);
        if (QTest::currentTestFailed())
            return;
        const QStringList cut = whatIsCut(*window);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
    }

    // Texts that come while the program runs fit as well: "Disconnect" while
    // connected, "STOP!" and an element's name during a show.
    void runTimeTextsFit_data() { formAsDesigned_data(); }
    void runTimeTextsFit()
    {
        QFETCH(int, pointSize);
        AppFont font(pointSize);
        auto window = openWindow();
        QVERIFY(window);
        Pty pty;
        widget<QComboBox>(*window, "ComboPort")->setItemText(7, pty.path());
        typeInto(*window, "EditCount", "3");
        click(*window, "ButtonNew");
        click(*window, "ButtonConnect");
        QCOMPARE(widget<QPushButton>(*window, "ButtonConnect")->text(), QStringLiteral("Disconnect"));
        typeInto(*window, "EditFPS", "100");
        click(*window, "ButtonShowList");
        QCOMPARE(widget<QPushButton>(*window, "ButtonShowList")->text(), QStringLiteral("STOP!"));
        QTRY_VERIFY(widget<QLabel>(*window, "LabelCurrent")->text().startsWith(QStringLiteral("Element")));
        QTest::qWait(20);
        checkStrip(*window);
        if (QTest::currentTestFailed())
            return;
#ifdef _WIN32
        QSKIP("Text widths under Wine's offscreen fonts are not those of a Windows desktop");
#endif
        const QStringList cut = whatIsCut(*window);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
        click(*window, "ButtonShowList");
        click(*window, "ButtonConnect");
    }

    void tabOrder()
    {
        auto window = openWindow();
        QVERIFY(window);
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        // With rows in the list, Tab must still leave it.
        typeInto(*window, "EditCount", "3");
        click(*window, "ButtonNew");
        auto *list = widget<QListWidget>(*window, "List");
        QCOMPARE(focusChainFrom(list), kTabOrder);

        // Tab itself skips the radio buttons that are not checked: arrows move
        // within a set.
        QStringList expected = kTabOrder;
        expected.removeAll("RadioEditToolOn");
        expected.removeAll("RadioEditToolOff");
        expected.removeAll("RadioSingle");
        expected.removeAll("RadioStepBeats");
        expected << "List";
        list->setFocus(Qt::OtherFocusReason);
        QStringList walked{QApplication::focusWidget()->objectName()};
        for (int i = 1; i < expected.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            walked << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(walked, expected);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget()->objectName(), kTabOrder.last());
    }

    void startState()
    {
        MainApp window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(widget<QRadioButton>(window, "RadioEditToolToggle")->isChecked());
        QVERIFY(!widget<QRadioButton>(window, "RadioEditToolOn")->isChecked());
        QVERIFY(widget<QRadioButton>(window, "RadioRepeat")->isChecked());
        QVERIFY(!widget<QRadioButton>(window, "RadioSingle")->isChecked());
        auto *baud = widget<QComboBox>(window, "ComboBaud");
        auto *port = widget<QComboBox>(window, "ComboPort");
        QCOMPARE(itemsOf(baud), QString("300 600 1200 2400 4800 9600 14400 19200 25600 28800 38400 56000 57600 "
                                        "115200 128000").split(u' '));
        // The nine designed ports; after them any the machine has beyond
        // them (Windows: COM10 and up).
        QCOMPARE(itemsOf(port), QString("COM1 COM2 COM3 COM4 COM5 COM6 COM7 COM8 COM9").split(u' ')
                                    + PortLookup().ExtraPorts());
        QCOMPARE(baud->currentIndex(), 10);
        QCOMPARE(baud->currentText(), QStringLiteral("38400"));
        QCOMPARE(port->currentText(), QStringLiteral("COM8"));
        QVERIFY(!baud->isEditable() && !port->isEditable());
        QVERIFY(baud->isEnabled() && port->isEnabled());
        // Shows to music, on Linux and on Windows alike.
        QVERIFY(widget<QWidget>(window, "groupMusic")->isVisible());

        auto *list = widget<QListWidget>(window, "List");
        QCOMPARE(list->count(), 0);
        QCOMPARE(list->currentRow(), -1);
        // A double click renames too; a second click only on the single current row.
        QCOMPARE(list->editTriggers(),
                 QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked);
        QCOMPARE(list->selectionMode(), QAbstractItemView::ContiguousSelection);
        // Rows are dragged within the list by the program itself (their items
        // are not drag-enabled); the list takes the drop and shows where.
        QCOMPARE(list->dragDropMode(), QAbstractItemView::DropOnly);
        QVERIFY(!list->dragEnabled());
        QVERIFY(list->showDropIndicator());
        QVERIFY(!list->tabKeyNavigation());
        QVERIFY(!list->isSortingEnabled());
        QCOMPARE(list->movement(), QListView::Static);
        QCOMPARE(list->layoutMode(), QListView::SinglePass);
        QCOMPARE(list->batchSize(), 100);

        auto *view = widget<QGraphicsView>(window, "LaserLine");
        QCOMPARE(view->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
        QCOMPARE(view->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
        QCOMPARE(view->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(view->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(view->viewport()->cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(view->sceneRect(), QRectF(0, 0, 800, 8));
        QCOMPARE(view->scene()->items().size(), 1);   // the preview, nothing else
        QCOMPARE(shownLine(window), lineWith({}));

        QVERIFY(window.statusBar()->currentMessage().isEmpty());
        QCOMPARE(window.statusBar()->objectName(), QStringLiteral("m_statusBar"));
        QCOMPARE(window.menuBar()->objectName(), QStringLiteral("m_menuBar"));
    }

    void menus()
    {
        MainApp window;
        const QList<QAction *> top = window.menuBar()->actions();
        QCOMPARE(top.size(), 3);
        QCOMPARE(top[0]->text(), QStringLiteral("Datei"));
        QCOMPARE(top[1]->text(), QStringLiteral("Bearbeiten"));
        QCOMPARE(top[2]->text(), QStringLiteral("Hilfe"));
        // Datei: each entry with its keys, as the menu shows them.
        QStringList datei;
        for (QAction *action : top[0]->menu()->actions())
            datei << (action->isSeparator() ? QStringLiteral("-")
                                            : QStringLiteral("%1 %2 [%3]")
                                                  .arg(action->objectName(), action->text(),
                                                       action->shortcut().toString(QKeySequence::PortableText)));
        QStringList exports{"actionExportAnimation Export animation… []"};
#ifndef _WIN32
        exports << "actionExportVideo Export video… []";   // no videos on Windows
#endif
        exports << "actionExportIlda Export ILDA… []" << "-" << "actionOutputs Outputs… []";
        const QStringList expected = QStringList{"actionOpen Open… [Ctrl+O]", "actionSave Save [Ctrl+S]",
                                                 "actionSaveAs Save As… [Ctrl+Shift+S]", " Recent lists []", "-",
                                                 "actionImportPicture Import picture… []", "-"}
            + exports + QStringList{"-", "actionBeenden Beenden [Ctrl+Q]"};
        QCOMPARE(datei, expected);
        QVERIFY(top[0]->menu()->actions()[3]->menu());
        QCOMPARE(top[2]->menu()->actions().size(), 1);
        QCOMPARE(top[2]->menu()->actions()[0]->objectName(), QStringLiteral("actionueber"));
        QCOMPARE(top[2]->menu()->actions()[0]->text(), QStringLiteral("Über"));
    }

    void beendenClosesWindow()
    {
        MainApp window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.findChild<QAction *>("actionBeenden")->trigger();
        QVERIFY(!window.isVisible());
    }

    void aboutBox()
    {
        MainApp window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        typeInto(window, "EditCount", "2");
        click(window, "ButtonNew");
        click(window, "ButtonFill");   // Element1 lit, Element0 dark
        QCOMPARE(shownLine(window), lineWith({{0, 99}}));
        SeenBox seen;
        QString shownWhileOpen;
        // The preview keeps ticking while the box is open.
        auto answer = std::make_unique<ModalAnswer>([&](QWidget *modal) {
            widget<QListWidget>(window, "List")->setCurrentRow(0);
            shownWhileOpen = shownLine(window);
            auto *box = qobject_cast<QMessageBox *>(modal);
            seen.title = box->windowTitle();
            seen.text = box->text();
            seen.information = box->icon() == QMessageBox::Information;
            seen.onlyOk = box->standardButtons() == QMessageBox::Ok;
            seen.parentIsWindow = box->parentWidget() == &window;
            box->button(QMessageBox::Ok)->click();
        });
        window.findChild<QAction *>("actionueber")->trigger();
        QVERIFY(answer->answered());
        QCOMPARE(seen.title, QStringLiteral("Über"));
        const QStringList lines = seen.text.split(QStringLiteral("\r\n"));
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0], QStringLiteral("Lumiplex"));
        QCOMPARE(lines[1], QString());
        QVERIFY(lines[2].contains(QStringLiteral("ich")) && lines[2].contains(QStringLiteral("Laserprojektor")));
        QVERIFY(seen.information && seen.onlyOk && seen.parentIsWindow);
        QCOMPARE(shownWhileOpen, lineWith({}));
    }

    // The slot table: its order is each slot's index in the meta-object. The
    // slots of commands added since follow the designed ones.
    void slotTable()
    {
        const QStringList expected = {
            "OnMenuUeber()", "OnTimerPicture()", "OnButtonClear()", "OnButtonFill()", "OnEditToolToggle()",
            "OnEditToolOn()", "OnEditToolOff()", "OnSortedChanged(int)", "OnButtonNew()", "OnButtonDelete()",
            "OnButtonSaveList()", "OnButtonUndo()", "OnCountChanged(QString)", "OnListRowChanged(int)",
            "OnButtonLoadList()", "OnRadioRepeat()", "OnRadioSingle()", "OnButtonConnect()",
            "OnButtonShowList()", "OnTimerShowList()", "OnButtonTestSelected()", "OnButtonLoadImage()",
            "OnButtonClearList()",
            "OnButtonBlackout()", "OnMenuOpen()", "OnMenuSave()", "OnMenuSaveAs()", "OnMenuExportAnimation()",
            "OnMenuImportPicture()", "OnMenuExportVideo()", "OnMenuExportIlda()", "OnMenuOutputs()"};
        const QMetaObject &meta = MainApp::staticMetaObject;
        QCOMPARE(QString::fromLatin1(meta.className()), QStringLiteral("MainApp"));
        QCOMPARE(meta.superClass(), &QMainWindow::staticMetaObject);
        QCOMPARE(meta.methodCount() - meta.methodOffset(), int(expected.size()));
        for (int i = 0; i < expected.size(); ++i) {
            const QMetaMethod m = meta.method(meta.methodOffset() + i);
            QCOMPARE(QString::fromLatin1(m.methodSignature()), expected[i]);
            QCOMPARE(m.methodType(), QMetaMethod::Slot);
            QCOMPARE(m.access(), QMetaMethod::Private);
            QCOMPARE(m.returnType(), int(QMetaType::Void));
        }
        QCOMPARE(meta.propertyCount(), meta.propertyOffset());
        QCOMPARE(meta.enumeratorCount(), meta.enumeratorOffset());
        QCOMPARE(meta.classInfoCount(), meta.classInfoOffset());

        MainApp window;
        QCOMPARE(window.qt_metacast("MainApp"), static_cast<void *>(&window));
        QCOMPARE(window.qt_metacast("Ui_MainApp"), static_cast<void *>(static_cast<Ui_MainApp *>(&window)));
        QCOMPARE(window.qt_metacast("QMainWindow"), static_cast<void *>(static_cast<QMainWindow *>(&window)));
    }
};

QTEST_MAIN(WindowTest)
#include "tst_window.moc"
