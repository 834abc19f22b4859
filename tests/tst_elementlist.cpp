#include "ListSupport.h"

using namespace lumiplex_test;

// Which rows hold a lit line: each row is clicked and the strip read.
static QString litRows(QWidget &window)
{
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
    void init()
    {
        m_window = openWindow();
        QVERIFY(m_window);
    }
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
        QTest::newRow("zero points at the last element") << QStringList{"2", "0"}
                                                         << QStringList{"Element0", "Element1"} << ".#";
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
        for (int row = 0; row < elementList(window)->count(); ++row)
            QCOMPARE(int(elementList(window)->item(row)->flags()), 51);
        click(window, "ButtonFill");
        QCOMPARE(shownLine(window), names.isEmpty() ? lineWith({}) : lineWith({{0, 99}}));
        QCOMPARE(litRows(window), lit);
    }

    void deleteContiguousRange()
    {
        MainApp &window = *m_window;
        typeInto(window, "EditCount", "5");
        click(window, "ButtonNew");
        clickRow(window, 4);
        click(window, "ButtonFill");               // Element4 lit
        clickRow(window, 1);
        clickRow(window, 3, Qt::ShiftModifier);    // rows 1..3, row 3 current
        QCOMPARE(elementList(window)->selectedItems().size(), 3);
        click(window, "ButtonDelete");
        QCOMPARE(rowNames(window), (QStringList{"Element0", "Element4"}));
        // The scene points at none, whatever the list's row changes did meanwhile.
        click(window, "ButtonFill");
        QCOMPARE(shownLine(window), lineWith({}));
        QCOMPARE(litRows(window), QStringLiteral(".#"));
        typeInto(window, "EditCount", "1");
        click(window, "ButtonNew");
        QCOMPARE(rowNames(window).last(), QStringLiteral("Element5"));
    }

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
        typeInto(window, "EditCount", "2");
        click(window, "ButtonNew");                // scene on Element1, no selection
        QVERIFY(elementList(window)->selectedItems().isEmpty());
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
        click(window, "ButtonClearList");
        QCOMPARE(elementList(window)->count(), 0);
        QCOMPARE(shownLine(window), lineWith({}));
        typeInto(window, "EditCount", "1");
        click(window, "ButtonNew");
        QCOMPARE(rowNames(window), QStringList{"Element0"});
    }

    // Rows are tied to their lines by identity, not by name.
    void renamedRowsKeepTheirLines()
    {
        MainApp &window = *m_window;
        typeInto(window, "EditCount", "3");
        click(window, "ButtonNew");
        QVERIFY(renameRow(window, 0, QStringLiteral("same")));
        QVERIFY(renameRow(window, 2, QStringLiteral("same")));
        QCOMPARE(rowNames(window), (QStringList{"same", "Element1", "same"}));
        clickRow(window, 2);
        click(window, "ButtonFill");
        QCOMPARE(litRows(window), QStringLiteral("..#"));
    }

    void doubleClickDoesNotEdit()
    {
        MainApp &window = *m_window;
        click(window, "ButtonNew");
        QListWidget *list = elementList(window);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
        QTest::qWait(QApplication::doubleClickInterval() + 100);
        QLineEdit *editor = list->viewport()->findChild<QLineEdit *>();
        QVERIFY(!editor || !editor->isVisible());
    }

    void sortingOnPlacesNewRowsByText()
    {
        MainApp &window = *m_window;
        typeInto(window, "EditCount", "10");
        click(window, "ButtonNew");
        clickRow(window, 0);
        clickRow(window, 8, Qt::ShiftModifier);
        click(window, "ButtonDelete");
        QCOMPARE(rowNames(window), QStringList{"Element9"});
        QVERIFY(QMetaObject::invokeMethod(&window, "OnSortedChanged", Q_ARG(int, 2)));
        QVERIFY(elementList(window)->isSortingEnabled());
        typeInto(window, "EditCount", "3");
        click(window, "ButtonNew");
        QCOMPARE(rowNames(window), (QStringList{"Element10", "Element11", "Element12", "Element9"}));
        click(window, "ButtonFill");               // the scene is on Element12
        QCOMPARE(litRows(window), QStringLiteral("..#."));
        QVERIFY(QMetaObject::invokeMethod(&window, "OnSortedChanged", Q_ARG(int, 1)));
        QVERIFY(!elementList(window)->isSortingEnabled());
    }

private:
    std::unique_ptr<MainApp> m_window;
};

QTEST_MAIN(ElementListTest)
#include "tst_elementlist.moc"
