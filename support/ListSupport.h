#pragma once

// Clicking and renaming rows of the element list as a user does.

#include "WindowSupport.h"

#include "elements/ElementRowDelegate.h"

namespace lumiplex_test {

inline QListWidget *elementList(QWidget &window)
{
    return widget<QListWidget>(window, "List");
}

inline void clickRow(QWidget &window, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QListWidget *list = elementList(window);
    QListWidgetItem *item = list->item(row);
    if (!item)
        qFatal("no row %d", row);
    list->scrollToItem(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, list->visualItemRect(item).center());
}

// The lines the visible rows show in their miniatures under the names, as
// lineWith() writes them ('#' a red pixel, '.' anything else), without
// clicking anything. Rows scrolled out of sight read as empty strings.
inline QStringList rowMiniatures(QWidget &window)
{
    QListWidget *list = elementList(window);
    auto *delegate = dynamic_cast<ElementRowDelegate *>(list->itemDelegate());
    if (!delegate)
        qFatal("the list has no row delegate");
    const QImage shot = list->viewport()->grab().toImage();
    QStringList lines;
    for (int row = 0; row < list->count(); ++row) {
        const QRect mini = delegate->MiniatureRect(list->visualItemRect(list->item(row)));
        if (!shot.rect().contains(mini)) {
            lines << QString();
            continue;
        }
        QString line;
        for (int cell = 0; cell < 100; ++cell)
            line += (shot.pixel(mini.left() + cell, mini.center().y()) | 0xFF000000u) == 0xFFFF0000u ? u'#' : u'.';
        lines << line;
    }
    return lines;
}

inline QStringList rowNames(QWidget &window)
{
    QStringList names;
    QListWidget *list = elementList(window);
    for (int i = 0; i < list->count(); ++i)
        names << list->item(i)->text();
    return names;
}

// Clicks the row (selecting it first when it is not), which opens its name
// for editing.
// Returns the in-place editor, or null when none opened.
inline QLineEdit *openRowEditor(QWidget &window, int row)
{
    if (!elementList(window)->item(row)->isSelected()) {
        clickRow(window, row);
        QTest::qWait(QApplication::doubleClickInterval() + 50);
    }
    clickRow(window, row);
    QLineEdit *editor = nullptr;
    for (int i = 0; i < 100 && !editor; ++i) {
        QTest::qWait(10);
        editor = elementList(window)->viewport()->findChild<QLineEdit *>();
        if (editor && !editor->isVisible())
            editor = nullptr;
    }
    return editor;
}

inline bool renameRow(QWidget &window, int row, const QString &name)
{
    QLineEdit *editor = openRowEditor(window, row);
    if (!editor)
        return false;
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Delete);
    QTest::keyClicks(editor, name);
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::qWait(10);
    return true;
}

} // namespace lumiplex_test
