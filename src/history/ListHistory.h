#pragma once

#include "elements/Element.h"

#include <QString>
#include <QUndoStack>

#include <functional>
#include <memory>
#include <vector>

class EditedLine;
class QListWidget;
class ShowDocument;

// A block of rows moved as QAbstractItemModel::moveRows moves it: `count`
// rows from `first` to just before row `dest` (rows numbered as before).
struct BlockMove
{
    int first;
    int count;
    int dest;
};

// The rows a step leaves highlighted, and which of them is current (-1: none).
struct RowFocus
{
    std::vector<int> rows;
    int current = -1;
};

// The one history of the show (the document's undo stack), as the list and
// its lines change: every change to them is a step. Steps store what they
// change (cells, rows, positions); rows that a step takes out of the list
// are kept, item and element, by the step, so that they come back as the
// same rows.
class ListHistory
{
public:
    ListHistory(QListWidget *list, ElementList &elements, EditedLine &line, ShowDocument &document);
    ~ListHistory();

    QUndoStack &Stack();
    ShowDocument &Document() { return m_doc; }

    // The number of the next default name ("Element" and a number).
    int NameCounter() const { return m_nameCounter; }
    static QString DefaultName(int number);

    // Steps the user has already made on the strip or in a row's name: they
    // are recorded, not done again.
    void LineDrawn(Element *element, const LinePattern &before);
    void Renamed(int row, const QString &before, const QString &after);

    // A drag of a row's hold, already made: the hold went from `before` to
    // the element's hold now.
    void HoldDragged(int row, int before);

    // Steps done here. Each is done, recorded, and its rows highlighted.
    // New holds for these rows (ascending), 1 to kMaxHold, one step; none
    // changing makes no step.
    void ChangeHolds(const QString &text, const std::vector<int> &rows, const std::function<int(int)> &change);
    // New lines for these rows (their order: ascending), one step.
    void ChangeLines(const QString &text, const std::vector<int> &rows,
                     const std::function<LinePattern(const LinePattern &)> &change);
    // Shows `made` at rows first, first + 1, ...; made[current] becomes the
    // current row, and all of them are highlighted (only it, with
    // `onlyCurrent`). The name counter is `counterAfter` afterwards.
    void AddRows(const QString &text, std::vector<std::unique_ptr<Element>> made, int first, int current,
                 int counterAfter, bool onlyCurrent = false);
    // Takes these rows (ascending) out of the list; no row is current afterwards.
    void RemoveRows(const QString &text, std::vector<int> rows, int counterAfter);
    // Moves rows; `before` and `after` are where the moved rows stand before
    // and after (ascending), `current` the index among them that is current.
    void MoveRows(const QString &text, std::vector<BlockMove> moves, std::vector<int> before,
                  std::vector<int> after, int current);

    // A step of something else the document holds (its music): done,
    // recorded, nothing highlighted.
    void Do(QUndoCommand *step);
    // The steps done between these two are one step, named `text`.
    void BeginStep(const QString &text);
    void EndStep();

    // Ends the edits in progress, so that they are steps: a name being
    // edited, a stroke, and the document's fields being typed.
    void FinishEdits();

    // Undo and Redo: first end the edits in progress; then highlight the
    // rows the step touched.
    void Undo();
    void Redo();

    // A new history for a list loaded in place of the old one, saved in a
    // file or not.
    void Restart(bool saved, int nameCounter);

    // Highlights these rows (none: no row current, the strip edits nothing).
    void Highlight(const RowFocus &focus);

    class Step;

private:
    void Push(Step *step, bool highlight);
    void CommitRename();

    QListWidget *m_list;
    ElementList &m_elements;
    EditedLine &m_line;
    ShowDocument &m_doc;
    int m_nameCounter = 0;
};
