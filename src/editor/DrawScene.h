#pragma once

#include "base/LinePattern.h"

#include <QGraphicsScene>


enum EditTool { Toggle = 0, On = 1, Off = 2 };

// Column (0..99) under scene x: x/8 truncated toward zero, then clamped.
int ColumnAt(double x);

// The scene in which the current line is edited with the mouse. It never owns
// the line: it points at one element's pattern (or none) and edits it in place.
class DrawScene : public QGraphicsScene
{
    Q_OBJECT
public:
    DrawScene(qreal x, qreal y, qreal width, qreal height, QObject *parent = nullptr);
    ~DrawScene() override;

    void SetPattern(LinePattern *pattern);
    LinePattern *Pattern() const { return m_pattern; }
    void SetEditTool(EditTool tool) { m_editTool = tool; }
    EditTool Tool() const { return m_editTool; }

    void ClearPattern();
    void FillPattern();

    // Ends a mouse or key stroke in progress now, reporting what it changed;
    // the rest of a mouse drag then draws nothing.
    void FinishStroke();

signals:
    // After every operation that may have changed the line's cells.
    void LineEdited();
    // A stroke, a click, Space, Clear or Fill has changed the line; the
    // cells as they were before it: one signal, one step to undo.
    void StrokeEnded(const LinePattern &before);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void drawForeground(QPainter *painter, const QRectF &rect) override;

private:
    void Edited() { emit LineEdited(); }
    void MoveCursor(int column, bool extend);
    void EndKeyStroke();
    // Reports the change from the snapshot to the line, if there is one.
    void ReportStroke();
    void TakeSnapshot();
    bool SnapshotIsOfCurrent() const { return m_pattern && m_snapshotOf == m_pattern; }
    void RedrawRange(int to);

    LinePattern *m_pattern = nullptr;
    LinePattern m_snapshot{};
    int m_pressColumn = 0;
    int m_releaseColumn = 0;
    int m_pressed = 0;
    EditTool m_editTool = Toggle;
    // Which pattern m_snapshot was copied from: a snapshot is only ever
    // written back into the pattern it came from.
    const LinePattern *m_snapshotOf = nullptr;
    // What the latest press replaced, so a double click can take it back.
    struct PressState
    {
        LinePattern snapshot;
        const LinePattern *snapshotOf;
        int pressColumn;
    };
    PressState m_beforePress{};
    bool m_canTakeBackPress = false;

    // A left press began a stroke that no release has ended yet.
    bool m_strokeOpen = false;
    int m_cursor = 0;
    // Shift with Left/Right draws like a drag from where the cursor stood
    // when the stroke began (kept in m_pressColumn); releasing Shift ends it.
    bool m_keyStroke = false;
};
