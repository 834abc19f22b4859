#include "TestSupport.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMetaMethod>
#include <QRadioButton>
#include <QScrollBar>
#include <QStatusBar>

using namespace lumiplex_test;

struct WidgetRow
{
    const char *name;
    const char *className;
    const char *parent;
    QRect geometry;
    const char *text;
};

// The form as designed: every widget with its parent, place and text.
static const WidgetRow kForm[] = {
    {"LaserLine", "QGraphicsView", "m_centralwidget", {20, 30, 802, 10}, nullptr},
    {"groupBox", "QGroupBox", "m_centralwidget", {270, 50, 86, 171}, "Edit Tool"},
    {"RadioEditToolToggle", "QRadioButton", "groupBox", {10, 15, 84, 18}, "Toggle"},
    {"RadioEditToolOn", "QRadioButton", "groupBox", {10, 45, 84, 18}, "On"},
    {"RadioEditToolOff", "QRadioButton", "groupBox", {10, 75, 84, 18}, "Off"},
    {"groupBox_2", "QGroupBox", "m_centralwidget", {365, 50, 86, 171}, "Clean Up"},
    {"ButtonFill", "QPushButton", "groupBox_2", {5, 15, 75, 23}, "Fill"},
    {"ButtonClear", "QPushButton", "groupBox_2", {5, 50, 75, 23}, "Clear"},
    {"ButtonUndo", "QPushButton", "groupBox_2", {5, 85, 75, 23}, "Undo"},
    {"groupBox_4", "QGroupBox", "m_centralwidget", {25, 50, 236, 496}, "List"},
    {"List", "QListWidget", "groupBox_4", {5, 20, 126, 466}, nullptr},
    {"ButtonSaveList", "QPushButton", "groupBox_4", {145, 110, 75, 23}, "Save list"},
    {"ButtonLoadList", "QPushButton", "groupBox_4", {145, 140, 75, 23}, "Load list"},
    {"ButtonNew", "QPushButton", "groupBox_4", {145, 50, 75, 23}, "New"},
    {"ButtonDelete", "QPushButton", "groupBox_4", {145, 80, 75, 23}, "Delete"},
    {"EditCount", "QLineEdit", "groupBox_4", {185, 25, 36, 20}, "1"},
    {"label", "QLabel", "groupBox_4", {145, 30, 46, 14}, "Count:"},
    {"ButtonLoadImage", "QPushButton", "groupBox_4", {145, 170, 75, 23}, "Load Image"},
    {"ButtonClearList", "QPushButton", "groupBox_4", {145, 200, 75, 23}, "Clear list"},
    {"groupBox_5", "QGroupBox", "m_centralwidget", {460, 50, 176, 171}, "Lasershow"},
    {"ButtonTestSelected", "QPushButton", "groupBox_5", {10, 15, 75, 23}, "Test selected"},
    {"ButtonShowList", "QPushButton", "groupBox_5", {95, 120, 75, 23}, "Show List"},
    {"label_2", "QLabel", "groupBox_5", {15, 45, 26, 16}, "FPS:"},
    {"EditFPS", "QLineEdit", "groupBox_5", {45, 45, 113, 20}, "30"},
    {"RadioRepeat", "QRadioButton", "groupBox_5", {70, 70, 84, 18}, "Repeat"},
    {"RadioSingle", "QRadioButton", "groupBox_5", {70, 95, 84, 18}, "Single"},
    {"label_5", "QLabel", "groupBox_5", {10, 150, 46, 16}, "Current:"},
    {"LabelCurrent", "QLabel", "groupBox_5", {55, 150, 116, 16}, "none"},
    {"groupBox_3", "QGroupBox", "m_centralwidget", {270, 230, 366, 86}, "Serial Interface"},
    {"label_3", "QLabel", "groupBox_3", {15, 25, 56, 16}, "Com Port:"},
    {"ButtonConnect", "QPushButton", "groupBox_3", {195, 50, 75, 23}, "Connect"},
    {"label_4", "QLabel", "groupBox_3", {15, 55, 46, 16}, "Baudrate:"},
    {"ComboBaud", "QComboBox", "groupBox_3", {75, 50, 111, 22}, nullptr},
    {"ComboPort", "QComboBox", "groupBox_3", {75, 20, 111, 22}, nullptr},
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

class WindowTest : public QObject
{
    Q_OBJECT

private slots:
    void formAsDesigned()
    {
        MainApp window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.objectName(), QStringLiteral("MainApp"));
        QCOMPARE(window.windowTitle(), QStringLiteral("Lumiplex v0.2"));
        QCOMPARE(window.size(), QSize(840, 600));
        QCOMPARE(window.windowModality(), Qt::NonModal);
        QCOMPARE(window.centralWidget()->objectName(), QStringLiteral("m_centralwidget"));
        for (const WidgetRow &row : kForm) {
            QWidget *w = widget<QWidget>(window, row.name);
            QVERIFY2(w->inherits(row.className), row.name);
            QCOMPARE(w->parentWidget()->objectName(), QString::fromLatin1(row.parent));
            QCOMPARE(w->geometry(), row.geometry);
            if (row.text)
                QCOMPARE(textOf(w), QString::fromUtf8(row.text));
        }
        // Nothing moves when the window is resized.
        window.resize(1200, 900);
        QTest::qWait(20);
        for (const WidgetRow &row : kForm)
            QCOMPARE(widget<QWidget>(window, row.name)->geometry(), row.geometry);
        window.resize(500, 300);
        QTest::qWait(20);
        for (const WidgetRow &row : kForm)
            QCOMPARE(widget<QWidget>(window, row.name)->geometry(), row.geometry);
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
        QCOMPARE(itemsOf(port), QString("COM1 COM2 COM3 COM4 COM5 COM6 COM7 COM8 COM9").split(u' '));
        QCOMPARE(baud->currentIndex(), 10);
        QCOMPARE(baud->currentText(), QStringLiteral("38400"));
        QCOMPARE(port->currentText(), QStringLiteral("COM8"));
        QVERIFY(!baud->isEditable() && !port->isEditable());
        QVERIFY(baud->isEnabled() && port->isEnabled());

        auto *list = widget<QListWidget>(window, "List");
        QCOMPARE(list->count(), 0);
        QCOMPARE(list->currentRow(), -1);
        QCOMPARE(list->editTriggers(), QAbstractItemView::EditTriggers(QAbstractItemView::SelectedClicked));
        QCOMPARE(list->selectionMode(), QAbstractItemView::ContiguousSelection);
        QCOMPARE(list->dragDropMode(), QAbstractItemView::NoDragDrop);
        QVERIFY(!list->dragEnabled());
        QVERIFY(!list->showDropIndicator());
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
        QCOMPARE(top.size(), 2);
        QCOMPARE(top[0]->text(), QStringLiteral("Datei"));
        QCOMPARE(top[1]->text(), QStringLiteral("Hilfe"));
        QCOMPARE(top[0]->menu()->actions().size(), 1);
        QCOMPARE(top[0]->menu()->actions()[0]->objectName(), QStringLiteral("actionBeenden"));
        QCOMPARE(top[0]->menu()->actions()[0]->text(), QStringLiteral("Beenden"));
        QCOMPARE(top[1]->menu()->actions().size(), 1);
        QCOMPARE(top[1]->menu()->actions()[0]->objectName(), QStringLiteral("actionueber"));
        QCOMPARE(top[1]->menu()->actions()[0]->text(), QStringLiteral("Über"));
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

    // The slot table: its order is each slot's index in the meta-object.
    void slotTable()
    {
        const QStringList expected = {
            "OnMenuUeber()", "OnTimerPicture()", "OnButtonClear()", "OnButtonFill()", "OnEditToolToggle()",
            "OnEditToolOn()", "OnEditToolOff()", "OnSortedChanged(int)", "OnButtonNew()", "OnButtonDelete()",
            "OnButtonSaveList()", "OnButtonUndo()", "OnCountChanged(QString)", "OnListRowChanged(int)",
            "OnButtonLoadList()", "OnRadioRepeat()", "OnRadioSingle()", "OnButtonConnect()",
            "OnButtonShowList()", "OnTimerShowList()", "OnButtonTestSelected()", "OnButtonLoadImage()",
            "OnButtonClearList()"};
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
