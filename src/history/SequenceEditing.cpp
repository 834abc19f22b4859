/*
 * Turns editing commands and row drags on the list into steps of the list's history. A command
 * reads the selected rows or the line on the strip, builds new elements, block moves or a line
 * change from them, and hands these to ListHistory, which does the step, records it and highlights
 * the result. Selected rows are expected top to bottom, since the run and move arithmetic rests on
 * that order. Mouse and drag events reach the code through an event filter on the list's viewport,
 * and a drop ends in the same kind of move step as the move commands.
 */
#include "SequenceEditing.h"

#include "editor/EditedLine.h"
#include "ListButtons.h"
#include "ListHistory.h"
#include "elements/Element.h"
#include "elements/HoldsText.h"
#include "elements/ListFiles.h"
#include "elements/ListStatus.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDrag>
#include <QDropEvent>
#include <QFormLayout>
#include <QListWidget>
#include <QMimeData>
#include <QSpinBox>
#include <QStatusBar>

#include <algorithm>

// What a drag of rows carries: which list they came from, and the format the
// list's own drop indicator answers to.
static const char kRowsFormat[] = "application/x-lumiplex-rows";
static const char kModelFormat[] = "application/x-qabstractitemmodeldatalist";

// Process id and list address together, so a drag from another running copy or from another list
// does not match. Process 4210 with a list at 4096 gives "4210:4096".
static QByteArray DragToken(const QListWidget *list)
{
    return QByteArray::number(QCoreApplication::applicationPid()) + ':'
         + QByteArray::number(reinterpret_cast<quintptr>(list));
}

// The row numbers are not in the data: a drop moves whatever is selected in the list at that
// moment.
QMimeData *SequenceEditing::RowsDragData(const QListWidget *list)
{
    auto *data = new QMimeData;
    data->setData(QString::fromLatin1(kRowsFormat), DragToken(list));
    // Only the presence of this format counts. eventFilter takes the drop itself and looks at the
    // token alone, so the list never gets to decode this entry.
    data->setData(QString::fromLatin1(kModelFormat), QByteArray());
    return data;
}

SequenceEditing::SequenceEditing(QWidget *window, QListWidget *list, ElementList &elements, EditedLine &line,
                         ListHistory &history, QStatusBar *statusBar)
    : m_window(window), m_list(list), m_elements(elements), m_line(line), m_history(history),
      m_statusBar(statusBar)
{
    // Rows are dragged by this class (their items are not drag-enabled);
    // the list shows where they would land.
    m_list->setAcceptDrops(true);
    m_list->setDropIndicatorShown(true);
    // Mouse and drag events of an item view arrive at its viewport, so a filter on the list itself
    // would miss them.
    m_list->viewport()->installEventFilter(this);
}

// The item made here is in no list yet. The caller owns the element until AddRows takes it, and
// the step then inserts the item.
static std::unique_ptr<Element> MakeElement(const QString &name, const LinePattern &cells, int hold = 1,
                                            Qt::ItemFlags flags = Qt::ItemFlags(kEditableItemFlags))
{
    auto element = CreateElement();
    *element->pattern = cells;
    element->hold = hold;
    element->item->setText(name);
    element->item->setFlags(flags);
    return element;
}

// Rows made go after the current row, or at the end when none is current.
static int AfterCurrent(const QListWidget &list)
{
    const int current = list.currentRow();
    return current >= 0 ? current + 1 : list.count();
}

void SequenceEditing::Insert()
{
    // A local copy is counted up, and the history's own counter changes only when the step is
    // done. With the counter at 7 the row is named "Element7" and 8 is passed on; undoing the step
    // brings 7 back.
    int counter = m_history.NameCounter();
    std::vector<std::unique_ptr<Element>> made;
    made.push_back(MakeElement(ListHistory::DefaultName(counter++), LinePattern{}));
    m_history.AddRows(QStringLiteral("Insert"), std::move(made), AfterCurrent(*m_list), 0, counter);
}

// The copies go in as one block below the last selected row, even when the selection has gaps:
// rows 1 and 4 give copies at 5 and 6. They keep their names, so the name counter stays as it is.
void SequenceEditing::Duplicate()
{
    const std::vector<int> rows = SelectedRows(*m_list);
    std::vector<std::unique_ptr<Element>> made;
    for (int row : rows) {
        QListWidgetItem *item = m_list->item(row);
        if (const Element *element = m_elements.Find(item))
            made.push_back(MakeElement(item->text(), *element->pattern, element->hold, item->flags()));
    }
    if (made.empty())
        return;
    // The last copy becomes the current row. The index is worked out before `made` is moved away.
    const int current = static_cast<int>(made.size()) - 1;
    m_history.AddRows(QStringLiteral("Duplicate"), std::move(made), rows.back() + 1, current,
                      m_history.NameCounter());
}

void SequenceEditing::Copy()
{
    const std::vector<int> rows = SelectedRows(*m_list);
    if (rows.empty())
        return;
    // The list file's text for any program, the holds beside it for ours.
    auto *data = new QMimeData;
    data->setText(QString::fromUtf8(RowsText(*m_list, m_elements, rows)));
    data->setData(QString::fromLatin1(kHoldsMimeType), HoldsText(*m_list, m_elements, rows));
    // The clipboard takes ownership of the data, so it is not deleted here.
    QApplication::clipboard()->setMimeData(data);
}

void SequenceEditing::Cut()
{
    const std::vector<int> rows = SelectedRows(*m_list);
    if (rows.empty())
        return;
    // Must come before the removal: Copy reads the selection again, and RemoveRows clears it.
    Copy();
    m_history.RemoveRows(QStringLiteral("Cut"), rows, m_history.NameCounter());
}

void SequenceEditing::Paste()
{
    const QString text = QApplication::clipboard()->text();
    if (text.isEmpty()) {
        m_statusBar->showMessage(QStringLiteral("Nothing pasted: the clipboard holds no text"));
        return;
    }
    // The text is read into a list of its own, so a faulty line leaves the real list and its
    // history untouched.
    ElementList read;
    int line = 0;
    QString fault;
    if (!ReadListText(text.toUtf8(), read, &line, &fault)) {
        m_statusBar->showMessage(
            QStringLiteral("Nothing pasted: line %1 of the clipboard is not a list line (%2)").arg(line).arg(fault));
        return;
    }
    std::vector<std::unique_ptr<Element>> made = read.TakeAll();
    // Counted now because `made` is moved into the step before the status message needs the
    // number.
    const int count = static_cast<int>(made.size());
    // Rows copied in Lumiplex keep their holds; text from elsewhere holds 1.
    const QMimeData *data = QApplication::clipboard()->mimeData();
    std::vector<int> holds;
    // The holds are used only if they can be read for exactly as many rows as the text gave;
    // otherwise the elements keep the hold they were read with.
    if (data && data->hasFormat(QString::fromLatin1(kHoldsMimeType))
        && ReadHoldsText(data->data(QString::fromLatin1(kHoldsMimeType)), made.size(), &holds))
        for (std::size_t i = 0; i < made.size(); ++i)
            made[i]->hold = holds[i];
    m_history.AddRows(QStringLiteral("Paste"), std::move(made), AfterCurrent(*m_list), count - 1,
                      m_history.NameCounter());
    m_statusBar->showMessage(StatusPasted(count));
}

void SequenceEditing::SelectAll()
{
    m_list->selectAll();
}

// The index among `rows` of the current row, or of the last row.
static int CurrentAmong(const std::vector<int> &rows, int currentRow)
{
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i] == currentRow)
            return static_cast<int>(i);
    // No row matched. For an empty `rows` this would be -1, but the move commands return before
    // calling with nothing selected.
    return static_cast<int>(rows.size()) - 1;
}

// Runs of consecutive rows, as [first, last] pairs, top to bottom.
static std::vector<std::pair<int, int>> Runs(const std::vector<int> &rows)
{
    // Needs ascending rows: {1, 2, 3, 6} gives [1, 3] and [6, 6]. Two runs always have at least
    // one unselected row between them, which the moves below rely on.
    std::vector<std::pair<int, int>> runs;
    for (int row : rows) {
        if (!runs.empty() && runs.back().second + 1 == row)
            runs.back().second = row;
        else
            runs.emplace_back(row, row);
    }
    return runs;
}

void SequenceEditing::MoveUp()
{
    const std::vector<int> rows = SelectedRows(*m_list);
    // One selected row at the very top stops the whole move, so the selected rows keep their
    // distances from each other.
    if (rows.empty() || rows.front() == 0)
        return;
    // The row above each run goes below it: one row moves, however long the run.
    std::vector<BlockMove> moves;
    // For rows 2 and 3 the move is {1, 1, 4}: row 1 goes to just before row 4, which leaves the
    // selected rows at 1 and 2. Each move disturbs only its run and the row above it, so the
    // numbers of the other runs stay valid.
    for (const auto &run : Runs(rows))
        moves.push_back({run.first - 1, 1, run.second + 1});
    std::vector<int> after = rows;
    for (int &row : after)
        --row;
    m_history.MoveRows(QStringLiteral("Move up"), std::move(moves), rows, std::move(after),
                       CurrentAmong(rows, m_list->currentRow()));
}

void SequenceEditing::MoveDown()
{
    const std::vector<int> rows = SelectedRows(*m_list);
    // As in MoveUp, a selected last row stops the whole move.
    if (rows.empty() || rows.back() == m_list->count() - 1)
        return;
    std::vector<BlockMove> moves;
    const auto runs = Runs(rows);
    // The row below each run goes above it. For rows 2 and 3 the move is {4, 1, 2}, which leaves
    // them at 3 and 4.
    for (auto run = runs.rbegin(); run != runs.rend(); ++run)
        moves.push_back({run->second + 1, 1, run->first});
    std::vector<int> after = rows;
    for (int &row : after)
        ++row;
    m_history.MoveRows(QStringLiteral("Move down"), std::move(moves), rows, std::move(after),
                       CurrentAmong(rows, m_list->currentRow()));
}

// Gathers the selected rows into one block at `dest`, a position between rows numbered as before
// the move. With rows 1, 2, 5 and 8 selected and `dest` 6, row 5 stays, {1, 2, 5} brings the first
// run down to it and {8, 1, 6} brings the last one up. The block then stands at rows 3 to 6.
void SequenceEditing::MoveSelectedTo(int dest)
{
    const std::vector<int> rows = SelectedRows(*m_list);
    if (rows.empty())
        return;
    // The row count itself is allowed and means after the last row.
    dest = std::clamp(dest, 0, m_list->count());
    const auto runs = Runs(rows);
    std::vector<BlockMove> moves;
    // Runs above the drop point, nearest first, each packed just above the
    // ones already there; a run the drop point lies in or touches stays.
    int top = dest;      // where the gathered rows begin
    int bottom = dest;   // and where they end
    std::size_t firstBelow = runs.size();
    // Going upwards matters: moving a run down shifts only the rows between it and `top`, so runs
    // still to come keep their numbers, and so do the rows from `dest` on.
    for (std::size_t i = runs.size(); i-- > 0;) {
        const auto [a, b] = runs[i];
        // A run that starts exactly at `dest` counts as below, and the second loop leaves it in
        // place.
        if (a >= dest) {
            firstBelow = i;
            continue;
        }
        const int count = b - a + 1;
        // Only the run nearest the drop point can get here, as gaps keep the others away from
        // `top`. With run [3, 6] and `dest` 4, `top` becomes 3 and `bottom` 7, so later rows
        // gather around the whole run.
        if (b + 1 >= top) {
            bottom = std::max(bottom, b + 1);
            top = a;
        } else {
            moves.push_back({a, count, top});
            top -= count;
        }
    }
    // Runs below it, in order, each packed just below the gathered rows.
    for (std::size_t i = firstBelow; i < runs.size(); ++i) {
        const auto [a, b] = runs[i];
        const int count = b - a + 1;
        // A run already standing at `bottom` needs no move, but still counts towards the block.
        if (a != bottom)
            moves.push_back({a, count, bottom});
        bottom += count;
    }
    // The rows were already together at the drop point, so no empty step is recorded.
    if (moves.empty())
        return;
    // The gathered rows are consecutive from `top`, in their old order, so the current row keeps
    // its index among them.
    std::vector<int> after(rows.size());
    for (std::size_t i = 0; i < after.size(); ++i)
        after[i] = top + static_cast<int>(i);
    m_history.MoveRows(QStringLiteral("Move"), std::move(moves), rows, std::move(after),
                       CurrentAmong(rows, m_list->currentRow()));
}

// ---- Frames from frames ---------------------------------------------------------

std::vector<int> SequenceEditing::TargetRows() const
{
    std::vector<int> rows = SelectedRows(*m_list);
    // With nothing selected, the line on the strip is the target, provided its item is still a row
    // of the list. An empty result makes ChangeLines record no step.
    if (rows.empty() && m_line.Current()) {
        const int row = m_list->row(m_line.Current()->item);
        if (row >= 0)
            rows.push_back(row);
    }
    return rows;
}

void SequenceEditing::ChangeTargetLines(const QString &text, LinePattern (*change)(const LinePattern &))
{
    m_history.ChangeLines(text, TargetRows(), change);
}

// The same for a shift by a number of cells, negative to the left; all target rows change in one
// step.
void SequenceEditing::ChangeTargetLines(const QString &text, int shift)
{
    m_history.ChangeLines(text, TargetRows(), [shift](const LinePattern &line) { return ShiftLine(line, shift); });
}

void SequenceEditing::ShiftLeft() { ChangeTargetLines(QStringLiteral("Shift left"), -1); }
void SequenceEditing::ShiftRight() { ChangeTargetLines(QStringLiteral("Shift right"), 1); }
void SequenceEditing::Mirror() { ChangeTargetLines(QStringLiteral("Mirror"), MirrorLine); }
void SequenceEditing::Invert() { ChangeTargetLines(QStringLiteral("Invert"), InvertLine); }

void SequenceEditing::Animate()
{
    if (!m_line.Current())
        return;
    QDialog dialog(m_window);
    dialog.setObjectName(QStringLiteral("AnimateDialog"));
    dialog.setWindowTitle(QStringLiteral("Animate"));
    auto *form = new QFormLayout(&dialog);
    auto *count = new QSpinBox(&dialog);
    count->setObjectName(QStringLiteral("AnimateCount"));
    count->setRange(1, 10000);
    count->setValue(m_lastCount);
    auto *step = new QSpinBox(&dialog);
    step->setObjectName(QStringLiteral("AnimateStep"));
    step->setRange(-(kCellCount - 1), kCellCount - 1);
    step->setValue(m_lastStep);
    auto *edge = new QComboBox(&dialog);
    edge->setObjectName(QStringLiteral("AnimateEdge"));
    edge->addItems({QStringLiteral("Wrap around"), QStringLiteral("Bounce back")});
    // Index 0 stands for Wrap and 1 for Bounce, both here and when the choice is read back, so the
    // order of the two entries above must not change alone.
    edge->setCurrentIndex(m_lastEdge == FrameEdge::Wrap ? 0 : 1);
    form->addRow(QStringLiteral("New frames:"), count);
    form->addRow(QStringLiteral("Cells per frame:"), step);
    form->addRow(QStringLiteral("At the ends:"), edge);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Kept for the next time the dialog opens; a cancelled dialog leaves the earlier values.
    m_lastCount = count->value();
    m_lastStep = step->value();
    m_lastEdge = edge->currentIndex() == 0 ? FrameEdge::Wrap : FrameEdge::Bounce;
    AnimateFrom(m_lastCount, m_lastStep, m_lastEdge);
}

void SequenceEditing::AnimateFrom(int count, int step, FrameEdge edge)
{
    Element *from = m_line.Current();
    if (!from || count <= 0)
        return;
    // The new rows go below the line they are made from, found by its item and not by the list's
    // current row.
    const int row = m_list->row(from->item);
    if (row < 0)
        return;
    int counter = m_history.NameCounter();
    std::vector<std::unique_ptr<Element>> made;
    // The frames hold as long as the line they are made from.
    for (const LinePattern &frame : AnimateFrames(*from->pattern, count, step, edge))
        made.push_back(MakeElement(ListHistory::DefaultName(counter++), frame, from->hold));
    // The last frame becomes current, so running the command again carries on from there.
    const int current = static_cast<int>(made.size()) - 1;
    m_history.AddRows(QStringLiteral("Animate"), std::move(made), row + 1, current, counter);
}

// ---- Drag and drop ----------------------------------------------------------------

int SequenceEditing::DropRow(const QPoint &at) const
{
    const QModelIndex index = m_list->indexAt(at);
    // A drop on the empty space below the rows puts them at the end.
    if (!index.isValid())
        return m_list->count();
    const QRect rect = m_list->visualRect(index);
    // The upper half of a row means before it, the lower half after it. For row 3 drawn at y 60 to
    // 79 the centre is 69, so y 65 gives 3 and y 69 gives 4.
    return at.y() < rect.center().y() ? index.row() : index.row() + 1;
}

void SequenceEditing::StartDrag()
{
    auto *drag = new QDrag(m_list);
    drag->setMimeData(RowsDragData(m_list));
    // Runs until the drag ends. A drop on this list is handled by eventFilter meanwhile, so the
    // resulting action is not needed here.
    drag->exec(Qt::MoveAction);
}

// Returning true keeps the event from the list; false lets the list handle it as usual.
bool SequenceEditing::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_list->viewport())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QModelIndex index = m_list->indexAt(mouse->position().toPoint());
        // A press on a selected row leaves the selection as it is; moving
        // on from there drags it.
        m_mayDrag = mouse->button() == Qt::LeftButton && mouse->modifiers() == Qt::NoModifier && index.isValid()
                 && m_list->selectionModel()->isSelected(index);
        m_pressAt = mouse->position().toPoint();
        // A second click renames a row only when it alone is selected and
        // current; a click inside a selection of several rows selects it.
        const QItemSelection selection = m_list->selectionModel()->selection();
        // The selection's size counts ranges, not rows: rows 2 to 5 can be a single range, so its
        // top and bottom are compared too.
        const bool soleCurrent = index.isValid() && m_list->currentIndex() == index && selection.size() == 1
                              && selection.first().top() == index.row() && selection.first().bottom() == index.row();
        QAbstractItemView::EditTriggers triggers = m_list->editTriggers();
        triggers.setFlag(QAbstractItemView::SelectedClicked, soleCurrent);
        // Set before the list sees this same press, so that the list decides about renaming with
        // the right triggers.
        m_list->setEditTriggers(triggers);
        return false;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (!m_mayDrag || !(mouse->buttons() & Qt::LeftButton))
            return false;
        if ((mouse->position().toPoint() - m_pressAt).manhattanLength() >= QApplication::startDragDistance()) {
            // Cleared first, because the drag runs its own event loop and a later move must not
            // start a second one.
            m_mayDrag = false;
            StartDrag();
        }
        return true;   // no rubber band over a selection about to be dragged
    }
    case QEvent::MouseButtonRelease:
        m_mayDrag = false;
        return false;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // A drag enter event is a kind of drag move event, so one cast serves both cases.
        auto *drag = static_cast<QDragMoveEvent *>(event);
        // Only rows of this list land here; the list draws the indicator.
        if (drag->mimeData()->data(QString::fromLatin1(kRowsFormat)) != DragToken(m_list)) {
            // Consumed as well as ignored: passed on, the list could accept it by the model
            // format.
            drag->ignore();
            return true;
        }
        return false;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        if (drop->mimeData()->data(QString::fromLatin1(kRowsFormat)) == DragToken(m_list)) {
            // Moves the rows as a history step, so a drop can be undone like the move commands.
            MoveSelectedTo(DropRow(drop->position().toPoint()));
            // The rows are moved already: the drag must not remove them again.
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
        } else {
            drop->ignore();
        }
        // Ends the list's drag state and clears its indicator.
        QDragLeaveEvent leave;
        // The list never sees the drop itself, so it is told that the drag left. This event comes
        // through the filter too, and the default case passes it on.
        QCoreApplication::sendEvent(m_list->viewport(), &leave);
        return true;
    }
    default:
        return false;
    }
}
