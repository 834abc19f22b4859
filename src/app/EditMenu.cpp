#include "EditMenu.h"

#include "history/HoldEditing.h"
#include "history/SequenceEditing.h"
#include "history/ListHistory.h"
#include "ui_MainApp.h"

#include <QMainWindow>
#include <QMenu>

// "Text (Keys)", the keys as the menu shows them.
static QString WithKeys(const QString &tip, const QList<QKeySequence> &keys)
{
    QStringList names;
    for (const QKeySequence &key : keys)
        names << key.toString(QKeySequence::NativeText);
    return names.isEmpty() ? tip : QStringLiteral("%1 (%2)").arg(tip, names.join(QStringLiteral(", ")));
}

EditMenu::EditMenu(QMainWindow *window, Ui_MainApp &ui, ListHistory &history, SequenceEditing &editing,
                   HoldEditing &holds)
    : QObject(window), m_window(window), m_ui(ui)
{
    QMenu *menu = ui.menuBearbeiten;
    menu->setToolTipsVisible(true);
    using K = QKeySequence;

    QAction *undo = Add("actionUndo", QStringLiteral("Undo"), QStringLiteral("Take back the latest step"),
                        {K(Qt::CTRL | Qt::Key_Z)});
    QAction *redo = Add("actionRedo", QStringLiteral("Redo"), QStringLiteral("Make the step taken back again"),
                        {K(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), K(Qt::CTRL | Qt::Key_Y)});
    QUndoStack &stack = history.Stack();
    // As QUndoStack's own actions show it: what the command would undo.
    auto name = [](const QString &verb, const QString &step) {
        return step.isEmpty() ? verb : verb + QLatin1Char(' ') + step;
    };
    connect(&stack, &QUndoStack::undoTextChanged, undo, [=](const QString &step) {
        undo->setText(name(QStringLiteral("Undo"), step));
    });
    connect(&stack, &QUndoStack::redoTextChanged, redo, [=](const QString &step) {
        redo->setText(name(QStringLiteral("Redo"), step));
    });
    connect(&stack, &QUndoStack::canUndoChanged, undo, &QAction::setEnabled);
    connect(&stack, &QUndoStack::canRedoChanged, redo, &QAction::setEnabled);
    undo->setEnabled(stack.canUndo());
    redo->setEnabled(stack.canRedo());
    connect(undo, &QAction::triggered, this, [&history] { history.Undo(); });
    connect(redo, &QAction::triggered, this, [&history] { history.Redo(); });
    menu->addSeparator();

    auto row = [this](QAction *action) {
        m_rowActions.push_back(action);
        return action;
    };
    SequenceEditing *e = &editing;
    connect(row(Add("actionCut", QStringLiteral("Cut"), QStringLiteral("Cut the selected rows"),
                    {K(Qt::CTRL | Qt::Key_X)})),
            &QAction::triggered, e, [e] { e->Cut(); });
    connect(row(Add("actionCopy", QStringLiteral("Copy"), QStringLiteral("Copy the selected rows"),
                    {K(Qt::CTRL | Qt::Key_C)})),
            &QAction::triggered, e, [e] { e->Copy(); });
    connect(row(Add("actionPaste", QStringLiteral("Paste"), QStringLiteral("Paste rows after the current row"),
                    {K(Qt::CTRL | Qt::Key_V)})),
            &QAction::triggered, e, [e] { e->Paste(); });
    connect(row(Add("actionDuplicate", QStringLiteral("Duplicate"),
                    QStringLiteral("Copies of the selected rows after them"), {K(Qt::CTRL | Qt::Key_D)})),
            &QAction::triggered, e, [e] { e->Duplicate(); });
    connect(row(Add("actionInsert", QStringLiteral("Insert"),
                    QStringLiteral("A new dark element after the current row"), {K(Qt::Key_Insert)})),
            &QAction::triggered, e, [e] { e->Insert(); });
    QPushButton *deleteButton = ui.ButtonDelete;
    connect(row(Add("actionDelete", QStringLiteral("Delete"), QStringLiteral("Delete the selected rows"),
                    {K(Qt::Key_Delete)}, true)),
            &QAction::triggered, deleteButton, [deleteButton] { deleteButton->click(); });
    QListWidget *list = ui.List;
    connect(row(Add("actionRename", QStringLiteral("Rename"), QStringLiteral("Edit the current row's name"),
                    {K(Qt::Key_F2)}, true)),
            &QAction::triggered, list, [list] {
                if (QListWidgetItem *item = list->currentItem())
                    list->editItem(item);   // only rows whose names may be edited open
            });
    connect(row(Add("actionSelectAll", QStringLiteral("Select all"), QStringLiteral("Select every row"),
                    {K(Qt::CTRL | Qt::Key_A)}, true)),
            &QAction::triggered, e, [e] { e->SelectAll(); });
    menu->addSeparator();
    connect(row(Add("actionMoveUp", QStringLiteral("Move up"), QStringLiteral("Move the selected rows up one place"),
                    {K(Qt::ALT | Qt::Key_Up)})),
            &QAction::triggered, e, [e] { e->MoveUp(); });
    connect(row(Add("actionMoveDown", QStringLiteral("Move down"),
                    QStringLiteral("Move the selected rows down one place"), {K(Qt::ALT | Qt::Key_Down)})),
            &QAction::triggered, e, [e] { e->MoveDown(); });
    menu->addSeparator();
    connect(row(Add("actionShiftLeft", QStringLiteral("Shift left"),
                    QStringLiteral("Move the lines one cell left, round to the right end"),
                    {K(Qt::CTRL | Qt::SHIFT | Qt::Key_Left)})),
            &QAction::triggered, e, [e] { e->ShiftLeft(); });
    connect(row(Add("actionShiftRight", QStringLiteral("Shift right"),
                    QStringLiteral("Move the lines one cell right, round to the left end"),
                    {K(Qt::CTRL | Qt::SHIFT | Qt::Key_Right)})),
            &QAction::triggered, e, [e] { e->ShiftRight(); });
    connect(row(Add("actionMirror", QStringLiteral("Mirror"), QStringLiteral("Mirror the lines"),
                    {K(Qt::CTRL | Qt::Key_M)})),
            &QAction::triggered, e, [e] { e->Mirror(); });
    connect(row(Add("actionInvert", QStringLiteral("Invert"), QStringLiteral("Light the dark cells, darken the lit"),
                    {K(Qt::CTRL | Qt::Key_I)})),
            &QAction::triggered, e, [e] { e->Invert(); });
    connect(row(Add("actionAnimate", QStringLiteral("Animate…"),
                    QStringLiteral("Make frames after the current line, each moved further"), {})),
            &QAction::triggered, e, [e] { e->Animate(); });
    menu->addSeparator();
    // + and - lengthen and shorten the holds where the rows are: in the list
    // and on the timeline (in a text field they stay characters).
    HoldEditing *h = &holds;
    QAction *longer = row(Add("actionLongerHold", QStringLiteral("Longer hold"),
                              QStringLiteral("The selected rows stay one step longer"),
                              {K(Qt::Key_Plus), K(Qt::KeypadModifier | Qt::Key_Plus)}, true));
    QAction *shorter = row(Add("actionShorterHold", QStringLiteral("Shorter hold"),
                               QStringLiteral("The selected rows stay one step shorter"),
                               {K(Qt::Key_Minus), K(Qt::KeypadModifier | Qt::Key_Minus)}, true));
    connect(longer, &QAction::triggered, h, [h] { h->Longer(); });
    connect(shorter, &QAction::triggered, h, [h] { h->Shorter(); });
    ui.Timeline->addAction(longer);
    ui.Timeline->addAction(shorter);

    // The buttons keep their texts; their tips name their keys.
    const std::pair<QAbstractButton *, QString> tips[] = {
        {ui.ButtonUndo, WithKeys(QStringLiteral("Take back the latest step"), {K(Qt::CTRL | Qt::Key_Z)})},
        {ui.ButtonDelete, WithKeys(QStringLiteral("Delete the selected rows"), {K(Qt::Key_Delete)})},
        {ui.ButtonSaveList, WithKeys(QStringLiteral("Save the list to a file"), {K(Qt::CTRL | Qt::Key_S)})},
        {ui.ButtonLoadList, WithKeys(QStringLiteral("Load a list from a file"), {K(Qt::CTRL | Qt::Key_O)})},
        {ui.ButtonNew, WithKeys(QStringLiteral("Make Count new elements at the end"), {K(Qt::Key_Return)})
                           + QStringLiteral(" in Count")},
        {ui.ButtonFill, QStringLiteral("Light every cell of the line (no key)")},
        {ui.ButtonClear, QStringLiteral("Darken every cell of the line (no key)")},
        {ui.ButtonLoadImage, QStringLiteral("Make a list from an image 100 pixels wide (no key)")},
        {ui.ButtonClearList, QStringLiteral("Remove every row (no key)")},
        {ui.ButtonConnect, QStringLiteral("Open or close the port to the projector (no key)")},
        {ui.ButtonTestSelected, QStringLiteral("Send the current row's line once (no key)")},
        {ui.ButtonShowList, WithKeys(QStringLiteral("Play the list"), {K(Qt::Key_Return)})
                                + QStringLiteral(" in FPS; with Shift, from the current row")},
    };
    for (const auto &[button, tip] : tips)
        if (button->toolTip().isEmpty())
            button->setToolTip(tip);

    list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list, &QWidget::customContextMenuRequested, this, &EditMenu::ShowRowMenu);
}

QAction *EditMenu::Add(const char *name, const QString &text, const QString &tip, const QList<QKeySequence> &keys,
                       bool listOnly)
{
    auto *action = new QAction(text, m_window);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcuts(keys);
    action->setToolTip(WithKeys(tip, keys));
    m_ui.menuBearbeiten->addAction(action);
    if (listOnly) {
        // Keys that mean something else elsewhere act only in the list.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        m_ui.List->addAction(action);
    } else {
        m_window->addAction(action);
    }
    return action;
}

void EditMenu::ShowRowMenu(const QPoint &at)
{
    QMenu menu(m_window);
    menu.setObjectName(QStringLiteral("RowMenu"));
    menu.setToolTipsVisible(true);
    for (QAction *action : m_rowActions) {
        menu.addAction(action);
        if (action->objectName() == QLatin1String("actionSelectAll")
            || action->objectName() == QLatin1String("actionMoveDown")
            || action->objectName() == QLatin1String("actionAnimate"))
            menu.addSeparator();
    }
    menu.exec(m_ui.List->viewport()->mapToGlobal(at));
}
