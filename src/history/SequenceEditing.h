#pragma once

#include "elements/FrameOps.h"

#include <QObject>
#include <QPoint>

#include <vector>

class EditedLine;
class ElementList;
class ListHistory;
class QListWidget;
class QMimeData;
class QStatusBar;
class QWidget;

// Shaping the sequence: the order of the rows (moves, drag and drop),
// Insert, Duplicate, the clipboard, and frames made from frames. Each
// command is one step of the history and leaves exactly the rows it made
// or moved selected.
class SequenceEditing : public QObject
{
public:
    SequenceEditing(QWidget *window, QListWidget *list, ElementList &elements, EditedLine &line, ListHistory &history,
                QStatusBar *statusBar);

    void Insert();
    void Duplicate();
    void Cut();
    void Copy();
    void Paste();
    void SelectAll();
    void MoveUp();
    void MoveDown();
    // The selected rows to just before row `dest` (the list's count: to the end).
    void MoveSelectedTo(int dest);

    // On the selected rows, or the strip's line when no row is selected.
    void ShiftLeft();
    void ShiftRight();
    void Mirror();
    void Invert();
    // Asks for the number of frames, the step and what happens at the ends;
    // then makes the frames after the strip's line.
    void Animate();
    // The same without asking.
    void AnimateFrom(int count, int step, FrameEdge edge);

    // What a drag of the selected rows of `list` carries (tests drop it too).
    static QMimeData *RowsDragData(const QListWidget *list);

protected:
    // Drag and drop of rows within the list.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ChangeTargetLines(const QString &text, LinePattern (*change)(const LinePattern &));
    void ChangeTargetLines(const QString &text, int shift);
    std::vector<int> TargetRows() const;
    int DropRow(const QPoint &at) const;
    void StartDrag();

    QWidget *m_window;
    QListWidget *m_list;
    ElementList &m_elements;
    EditedLine &m_line;
    ListHistory &m_history;
    QStatusBar *m_statusBar;
    // Where a press on a selected row may start a drag of the selection.
    QPoint m_pressAt;
    bool m_mayDrag = false;
    // What "Animate…" asked last, offered again.
    int m_lastCount = 10;
    int m_lastStep = 1;
    FrameEdge m_lastEdge = FrameEdge::Wrap;
};
