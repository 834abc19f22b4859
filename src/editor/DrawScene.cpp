#include "DrawScene.h"

#include <QGraphicsSceneMouseEvent>

#include <algorithm>

int ColumnAt(double x)
{
    const double scaled = x * 0.125;
    // Far outside the strip the product may not fit an int; clamp first.
    if (!(scaled < 100.0))
        return 99;
    if (!(scaled > -1.0))
        return 0;
    const int column = static_cast<int>(scaled);   // truncation toward zero
    return std::clamp(column, 0, 99);
}

DrawScene::DrawScene(qreal x, qreal y, qreal width, qreal height, QObject *parent)
    : QGraphicsScene(x, y, width, height, parent)
{
}

DrawScene::~DrawScene() = default;

void DrawScene::SetPattern(LinePattern *pattern)
{
    m_pattern = pattern;
    // Pointing at none is what every release of elements does before freeing
    // them; forgetting the snapshot's origin here keeps a later pattern that
    // happens to get a freed one's address from inheriting its snapshot.
    if (!pattern) {
        m_snapshotOf = nullptr;
        m_canTakeBackPress = false;
    }
}

void DrawScene::TakeSnapshot()
{
    m_snapshot = *m_pattern;
    m_snapshotOf = m_pattern;
}

static void ApplyTool(LinePattern &cells, EditTool tool, int a, int b)
{
    const int from = std::min(a, b);
    const int to = std::max(a, b);
    for (int i = from; i <= to; ++i) {
        switch (tool) {
        case Toggle: cells[i] = cells[i] == 0 ? 1 : 0; break;
        case On: cells[i] = 1; break;
        case Off: cells[i] = 0; break;
        }
    }
}

void DrawScene::RedrawRange(int to)
{
    *m_pattern = m_snapshot;
    ApplyTool(*m_pattern, m_editTool, m_pressColumn, to);
}

void DrawScene::ClearPattern()
{
    if (!m_pattern)
        return;
    TakeSnapshot();
    m_pattern->fill(0);
}

void DrawScene::FillPattern()
{
    if (!m_pattern)
        return;
    TakeSnapshot();
    m_pattern->fill(1);
}

void DrawScene::Undo()
{
    if (!SnapshotIsOfCurrent())
        return;
    *m_pattern = m_snapshot;
}

void DrawScene::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    if (!m_pattern || event->button() != Qt::LeftButton)
        return;
    m_beforePress = PressState{m_snapshot, m_snapshotOf, m_pressColumn};
    m_canTakeBackPress = true;
    TakeSnapshot();
    m_pressColumn = ColumnAt(event->lastScenePos().x());
    m_pressed = 1;
}

void DrawScene::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    if (!m_pattern || m_pressed == 0)
        return;
    if (!SnapshotIsOfCurrent())
        return;   // the drag began on another line
    RedrawRange(ColumnAt(event->lastScenePos().x()));
}

void DrawScene::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    if (!m_pattern || event->button() != Qt::LeftButton)
        return;
    m_releaseColumn = ColumnAt(event->lastScenePos().x());
    m_canTakeBackPress = false;
    if (SnapshotIsOfCurrent())
        RedrawRange(m_releaseColumn);
    m_pressed = 0;
}

void DrawScene::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    // A double click must act like one click. Qt 6 delivers its second press
    // as a press too, just before this event: take that press back, so the
    // snapshot and press column stay those of the first click. (The base
    // class would hand the event to mousePressEvent once more.)
    event->accept();
    if (!m_pattern || event->button() != Qt::LeftButton || !m_canTakeBackPress)
        return;
    m_snapshot = m_beforePress.snapshot;
    m_snapshotOf = m_beforePress.snapshotOf;
    m_pressColumn = m_beforePress.pressColumn;
    m_canTakeBackPress = false;
}
