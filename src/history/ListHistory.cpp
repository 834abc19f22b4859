#include "ListHistory.h"

#include "editor/EditedLine.h"
#include "show/ShowDocument.h"

#include <QAbstractItemDelegate>
#include <QItemSelectionModel>
#include <QListWidget>

#include <algorithm>

// ---- Steps ---------------------------------------------------------------------

// A step of the history. The history is one line of steps, so a step is
// always undone in the list it left behind and redone in the one it found:
// the rows it stored still name the same places.
class ListHistory::Step : public QUndoCommand
{
public:
    Step(ListHistory &history, const QString &text) : QUndoCommand(text), m_history(history) {}
    // The rows to highlight once the step is done (redone) or undone.
    virtual RowFocus Focus(bool done) const = 0;

protected:
    QListWidget *List() const { return m_history.m_list; }
    ElementList &Elements() const { return m_history.m_elements; }
    EditedLine &Line() const { return m_history.m_line; }
    ShowDocument &Document() const { return m_history.m_doc; }
    void SetNameCounter(int value) const { m_history.m_nameCounter = value; }
    int NameCounter() const { return m_history.m_nameCounter; }

private:
    ListHistory &m_history;
};

namespace {

RowFocus Range(int first, std::size_t count, int current)
{
    RowFocus focus;
    focus.rows.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        focus.rows.push_back(first + static_cast<int>(i));
    focus.current = current;
    return focus;
}

// What a row step changes: the line's cells, or how long the row is held.
struct LineOf
{
    using Value = LinePattern;
    static Value &In(Element &element) { return *element.pattern; }
    static void Changed(ShowDocument &) {}
};
struct HoldOf
{
    using Value = int;
    static Value &In(Element &element) { return element.hold; }
    static void Changed(ShowDocument &document) { document.NoteHoldsChanged(); }
};

// New values for some rows, each row's before and after.
template <typename Part>
class ValuesStep : public ListHistory::Step
{
public:
    struct Change
    {
        int row;
        Element *element;
        typename Part::Value before;
        typename Part::Value after;
    };
    ValuesStep(ListHistory &history, const QString &text, std::vector<Change> changes, int current)
        : Step(history, text), m_changes(std::move(changes)), m_current(current)
    {
    }
    void redo() override { Put(true); }
    void undo() override { Put(false); }
    RowFocus Focus(bool) const override
    {
        RowFocus focus;
        for (const Change &change : m_changes)
            focus.rows.push_back(change.row);
        focus.current = m_current;
        return focus;
    }

private:
    void Put(bool done)
    {
        QListWidget *list = List();
        for (const Change &change : m_changes)
            Part::In(*change.element) = done ? change.after : change.before;
        Part::Changed(Document());
        // The rows show both in their cells; one repaint of all when there are many.
        if (m_changes.size() > 64) {
            list->viewport()->update();
            return;
        }
        for (const Change &change : m_changes)
            if (QListWidgetItem *item = list->item(change.row))
                list->viewport()->update(list->visualItemRect(item));
    }

    std::vector<Change> m_changes;
    int m_current;
};

using LinesStep = ValuesStep<LineOf>;
using HoldsStep = ValuesStep<HoldOf>;

// The row that stays current after a change of some rows: the current one if
// it is among them, else the first changed.
template <typename Change>
int CurrentAmong(const std::vector<Change> &changes, int currentRow)
{
    for (const Change &change : changes)
        if (change.row == currentRow)
            return currentRow;
    return changes.front().row;
}

class RenameStep : public ListHistory::Step
{
public:
    RenameStep(ListHistory &history, int row, QString before, QString after)
        : Step(history, QStringLiteral("Rename")), m_row(row), m_before(std::move(before)), m_after(std::move(after))
    {
    }
    void redo() override { Put(m_after); }
    void undo() override { Put(m_before); }
    RowFocus Focus(bool) const override { return Range(m_row, 1, m_row); }

private:
    void Put(const QString &name)
    {
        if (QListWidgetItem *item = List()->item(m_row))
            item->setText(name);
    }

    int m_row;
    QString m_before;
    QString m_after;
};

// Rows that come into the list (adds) or go out of it (!adds). Out of the
// list, their elements and items belong to this step.
class RowsStep : public ListHistory::Step
{
public:
    RowsStep(ListHistory &history, const QString &text, bool adds, std::vector<int> rows,
             std::vector<std::unique_ptr<Element>> owned, std::vector<Element *> elements, int current,
             int counterBefore, int counterAfter, bool onlyCurrent)
        : Step(history, text), m_adds(adds), m_rows(std::move(rows)), m_owned(std::move(owned)),
          m_elements(std::move(elements)), m_current(current), m_counterBefore(counterBefore),
          m_counterAfter(counterAfter), m_onlyCurrent(onlyCurrent)
    {
    }
    ~RowsStep() override
    {
        // Rows out of the list are ours alone: no list deletes their items,
        // and no pad may name them once they are gone.
        std::vector<const QListWidgetItem *> gone;
        for (const auto &element : m_owned)
            if (element)
                gone.push_back(element->item);
        Document().ForgetRows(gone);
        for (const QListWidgetItem *item : gone)
            delete item;
    }
    void redo() override
    {
        m_adds ? Show() : Hide();
        SetNameCounter(m_counterAfter);
    }
    void undo() override
    {
        m_adds ? Hide() : Show();
        SetNameCounter(m_counterBefore);
    }
    RowFocus Focus(bool done) const override
    {
        if (done != m_adds || m_rows.empty())
            return RowFocus();
        RowFocus focus;
        focus.current = m_current >= 0 ? m_rows[static_cast<std::size_t>(m_current)] : m_rows.back();
        if (m_onlyCurrent)
            focus.rows = {focus.current};
        else
            focus.rows = m_rows;
        return focus;
    }

private:
    void Show()
    {
        QListWidget *list = List();
        for (std::size_t i = 0; i < m_rows.size(); ++i) {
            Elements().Append(std::move(m_owned[i]));
            list->insertItem(m_rows[i], m_elements[i]->item);
        }
        m_owned.clear();
        if (list->isSortingEnabled()) {
            // A sorted list places rows by their names: note where they went.
            std::vector<std::pair<int, Element *>> placed;
            for (Element *element : m_elements)
                placed.emplace_back(list->row(element->item), element);
            Element *current = m_current >= 0 ? m_elements[static_cast<std::size_t>(m_current)] : nullptr;
            std::sort(placed.begin(), placed.end());
            for (std::size_t i = 0; i < placed.size(); ++i) {
                m_rows[i] = placed[i].first;
                m_elements[i] = placed[i].second;
                if (placed[i].second == current)
                    m_current = static_cast<int>(i);
            }
        }
    }
    void Hide()
    {
        QListWidget *list = List();
        // Nothing may edit or highlight a row on its way out; and with no
        // row current, taking rows out sets off no row changes.
        Line().PointAt(nullptr);
        list->selectionModel()->clear();
        std::vector<QListWidgetItem *> items(m_rows.size());
        for (std::size_t i = m_rows.size(); i-- > 0;)
            items[i] = list->takeItem(m_rows[i]);
        m_owned = Elements().Take(items);
    }

    bool m_adds;
    std::vector<int> m_rows;
    std::vector<std::unique_ptr<Element>> m_owned;
    std::vector<Element *> m_elements;
    int m_current;
    int m_counterBefore;
    int m_counterAfter;
    bool m_onlyCurrent;
};

class MoveStep : public ListHistory::Step
{
public:
    MoveStep(ListHistory &history, const QString &text, std::vector<BlockMove> moves, std::vector<int> before,
             std::vector<int> after, int current)
        : Step(history, text), m_moves(std::move(moves)), m_before(std::move(before)), m_after(std::move(after)),
          m_current(current)
    {
    }
    void redo() override
    {
        for (const BlockMove &move : m_moves)
            Apply(move);
    }
    void undo() override
    {
        for (auto it = m_moves.rbegin(); it != m_moves.rend(); ++it) {
            // Where the block landed, moved back to where it came from.
            const BlockMove &m = *it;
            if (m.dest > m.first)
                Apply(BlockMove{m.dest - m.count, m.count, m.first});
            else
                Apply(BlockMove{m.dest, m.count, m.first + m.count});
        }
    }
    RowFocus Focus(bool done) const override
    {
        RowFocus focus;
        focus.rows = done ? m_after : m_before;
        focus.current = focus.rows.empty() ? -1 : focus.rows[static_cast<std::size_t>(m_current)];
        return focus;
    }

private:
    void Apply(const BlockMove &move)
    {
        List()->model()->moveRows(QModelIndex(), move.first, move.count, QModelIndex(), move.dest);
    }

    std::vector<BlockMove> m_moves;
    std::vector<int> m_before;
    std::vector<int> m_after;
    int m_current;
};

} // namespace

// ---- The history -----------------------------------------------------------------

ListHistory::ListHistory(QListWidget *list, ElementList &elements, EditedLine &line, ShowDocument &document)
    : m_list(list), m_elements(elements), m_line(line), m_doc(document)
{
}

// The steps go with the history they belong to.
ListHistory::~ListHistory()
{
    m_doc.Stack().clear();
}

QUndoStack &ListHistory::Stack()
{
    return m_doc.Stack();
}

QString ListHistory::DefaultName(int number)
{
    return QStringLiteral("Element") + QString::number(number);
}

void ListHistory::Push(Step *step, bool highlight)
{
    m_doc.Stack().push(step);   // does the step
    if (highlight)
        Highlight(step->Focus(true));
}

void ListHistory::Do(QUndoCommand *step)
{
    m_line.FinishStroke();
    m_doc.Stack().push(step);
}

void ListHistory::BeginStep(const QString &text)
{
    m_line.FinishStroke();
    m_doc.Stack().beginMacro(text);
}

void ListHistory::EndStep()
{
    m_doc.Stack().endMacro();
}

void ListHistory::LineDrawn(Element *element, const LinePattern &before)
{
    if (!element || *element->pattern == before)
        return;
    const int row = m_list->row(element->item);
    Push(new LinesStep(*this, QStringLiteral("Stroke"), {{row, element, before, *element->pattern}}, row), false);
}

void ListHistory::Renamed(int row, const QString &before, const QString &after)
{
    if (before != after)
        Push(new RenameStep(*this, row, before, after), false);
}

void ListHistory::ChangeLines(const QString &text, const std::vector<int> &rows,
                              const std::function<LinePattern(const LinePattern &)> &change)
{
    m_line.FinishStroke();
    std::vector<LinesStep::Change> changes;
    changes.reserve(rows.size());
    for (int row : rows) {
        Element *element = m_elements.Find(m_list->item(row));
        if (!element)
            continue;
        const LinePattern after = change(*element->pattern);
        changes.push_back({row, element, *element->pattern, after});
    }
    if (changes.empty())
        return;
    const int current = CurrentAmong(changes, m_list->currentRow());
    Push(new LinesStep(*this, text, std::move(changes), current), true);
}

void ListHistory::HoldDragged(int row, int before)
{
    Element *element = m_elements.Find(m_list->item(row));
    if (!element || element->hold == before)
        return;
    m_line.FinishStroke();
    // The row is current already (the drag began by choosing it), and the
    // list need not be laid out again for a hold.
    Push(new HoldsStep(*this, QStringLiteral("Hold"), {{row, element, before, element->hold}}, row), false);
}

void ListHistory::ChangeHolds(const QString &text, const std::vector<int> &rows, const std::function<int(int)> &change)
{
    m_line.FinishStroke();
    std::vector<HoldsStep::Change> changes;
    changes.reserve(rows.size());
    bool changed = false;
    for (int row : rows) {
        Element *element = m_elements.Find(m_list->item(row));
        if (!element)
            continue;
        const int after = std::clamp(change(element->hold), 1, kMaxHold);
        changes.push_back({row, element, element->hold, after});
        changed = changed || after != element->hold;
    }
    if (!changed)
        return;
    const int current = CurrentAmong(changes, m_list->currentRow());
    Push(new HoldsStep(*this, text, std::move(changes), current), true);
}

void ListHistory::AddRows(const QString &text, std::vector<std::unique_ptr<Element>> made, int first, int current,
                          int counterAfter, bool onlyCurrent)
{
    if (made.empty())
        return;
    m_line.FinishStroke();
    std::vector<int> rows;
    std::vector<Element *> elements;
    rows.reserve(made.size());
    elements.reserve(made.size());
    for (std::size_t i = 0; i < made.size(); ++i) {
        rows.push_back(first + static_cast<int>(i));
        elements.push_back(made[i].get());
    }
    Push(new RowsStep(*this, text, true, std::move(rows), std::move(made), std::move(elements), current,
                      m_nameCounter, counterAfter, onlyCurrent),
         true);
}

void ListHistory::RemoveRows(const QString &text, std::vector<int> rows, int counterAfter)
{
    m_line.FinishStroke();
    std::vector<Element *> elements;
    elements.reserve(rows.size());
    std::vector<int> kept;
    kept.reserve(rows.size());
    for (int row : rows) {
        if (Element *element = m_elements.Find(m_list->item(row))) {
            kept.push_back(row);
            elements.push_back(element);
        }
    }
    if (kept.empty()) {
        m_nameCounter = counterAfter;
        return;
    }
    std::vector<std::unique_ptr<Element>> none(kept.size());
    Push(new RowsStep(*this, text, false, std::move(kept), std::move(none), std::move(elements), -1, m_nameCounter,
                      counterAfter, false),
         true);
}

void ListHistory::MoveRows(const QString &text, std::vector<BlockMove> moves, std::vector<int> before,
                           std::vector<int> after, int current)
{
    if (moves.empty())
        return;
    m_line.FinishStroke();
    Push(new MoveStep(*this, text, std::move(moves), std::move(before), std::move(after), current), true);
}

void ListHistory::CommitRename()
{
    // A name being edited has its editor on the current row (the list
    // opens no other editors).
    const QModelIndex index = m_list->currentIndex();
    QWidget *editor = index.isValid() ? m_list->indexWidget(index) : nullptr;
    if (!editor)
        return;
    // As the editor does when it loses the focus: the name as typed is kept.
    emit m_list->itemDelegate()->commitData(editor);
    emit m_list->itemDelegate()->closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void ListHistory::FinishEdits()
{
    CommitRename();
    m_line.FinishStroke();
    m_doc.FinishEdits();
}

// The step of the list's rows within a command: itself, or the first among
// the steps it is made of; none for a step of something else (the music).
static const ListHistory::Step *RowStep(const QUndoCommand *command)
{
    if (const auto *step = dynamic_cast<const ListHistory::Step *>(command))
        return step;
    for (int i = 0; i < command->childCount(); ++i)
        if (const ListHistory::Step *step = RowStep(command->child(i)))
            return step;
    return nullptr;
}

void ListHistory::Undo()
{
    FinishEdits();
    if (!m_doc.Stack().canUndo())
        return;
    const Step *step = RowStep(m_doc.Stack().command(m_doc.Stack().index() - 1));
    m_doc.Stack().undo();
    if (step)
        Highlight(step->Focus(false));
}

void ListHistory::Redo()
{
    FinishEdits();
    if (!m_doc.Stack().canRedo())
        return;
    const Step *step = RowStep(m_doc.Stack().command(m_doc.Stack().index()));
    m_doc.Stack().redo();
    if (step)
        Highlight(step->Focus(true));
}

void ListHistory::Restart(bool saved, int nameCounter)
{
    m_doc.Restart(saved);
    m_nameCounter = nameCounter;
}

void ListHistory::Highlight(const RowFocus &focus)
{
    QItemSelectionModel *selection = m_list->selectionModel();
    QAbstractItemModel *model = m_list->model();
    // Rows came or went: lay them out now, so that the next paint does not
    // show the rows where they were.
    m_list->doItemsLayout();
    if (focus.rows.empty() || focus.current < 0) {
        selection->clear();
        m_line.PointAt(nullptr);
        return;
    }
    // Whole runs at a time: a step may touch 100,000 rows.
    QItemSelection rows;
    std::size_t i = 0;
    while (i < focus.rows.size()) {
        std::size_t j = i;
        while (j + 1 < focus.rows.size() && focus.rows[j + 1] == focus.rows[j] + 1)
            ++j;
        rows.select(model->index(focus.rows[i], 0), model->index(focus.rows[j], 0));
        i = j + 1;
    }
    selection->setCurrentIndex(model->index(focus.current, 0), QItemSelectionModel::NoUpdate);
    selection->select(rows, QItemSelectionModel::ClearAndSelect);
    QListWidgetItem *current = m_list->item(focus.current);
    m_list->scrollToItem(current);
    m_line.PointAt(m_elements.Find(current));
}
