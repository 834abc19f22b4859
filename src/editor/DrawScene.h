#pragma once

#include "elements/LinePattern.h"

#include <QGraphicsScene>

enum EditTool { Toggle = 0, On = 1, Off = 2 };

// Column (0..99) under scene x: x/8 truncated toward zero, then clamped.
int ColumnAt(double x);

// The scene in which the current line is edited with the mouse. It never owns
// the line: it points at one element's pattern (or none) and edits it in place.
class DrawScene : public QGraphicsScene
{
public:
    DrawScene(qreal x, qreal y, qreal width, qreal height, QObject *parent = nullptr);
    ~DrawScene() override;

    void SetPattern(LinePattern *pattern);
    LinePattern *Pattern() const { return m_pattern; }
    void SetEditTool(EditTool tool) { m_editTool = tool; }
    EditTool Tool() const { return m_editTool; }

    void ClearPattern();
    void FillPattern();
    void Undo();

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;

private:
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
};
