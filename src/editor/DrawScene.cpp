#include "DrawScene.h"

#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPalette>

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
    // A stroke belongs to the line it was drawn on.
    if (pattern != m_pattern)
        FinishStroke();
    m_pattern = pattern;
    m_keyStroke = false;
    // Pointing at none is what every release of elements does before freeing
    // them; forgetting the snapshot's origin here keeps a later pattern that
    // happens to get a freed one's address from inheriting its snapshot.
    if (!pattern) {
        m_snapshotOf = nullptr;
        m_canTakeBackPress = false;
    }
}

void DrawScene::ReportStroke()
{
    if (SnapshotIsOfCurrent() && *m_pattern != m_snapshot)
        emit StrokeEnded(m_snapshot);
}

void DrawScene::FinishStroke()
{
    if (m_strokeOpen) {
        m_strokeOpen = false;
        m_pressed = 0;
        ReportStroke();
    }
    EndKeyStroke();
}

void DrawScene::EndKeyStroke()
{
    if (m_keyStroke) {
        m_keyStroke = false;
        ReportStroke();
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
    FinishStroke();
    TakeSnapshot();
    m_pattern->fill(0);
    Edited();
    ReportStroke();
}

void DrawScene::FillPattern()
{
    if (!m_pattern)
        return;
    FinishStroke();
    TakeSnapshot();
    m_pattern->fill(1);
    Edited();
    ReportStroke();
}

void DrawScene::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    if (!m_pattern || event->button() != Qt::LeftButton)
        return;
    m_beforePress = PressState{m_snapshot, m_snapshotOf, m_pressColumn};
    m_canTakeBackPress = true;
    EndKeyStroke();
    TakeSnapshot();
    m_pressColumn = ColumnAt(event->lastScenePos().x());
    m_pressed = 1;
    m_strokeOpen = true;
    // The keyboard goes on from where the mouse was.
    MoveCursor(m_pressColumn, false);
}

void DrawScene::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    if (!m_pattern || m_pressed == 0)
        return;
    if (!SnapshotIsOfCurrent())
        return;   // the drag began on another line
    RedrawRange(ColumnAt(event->lastScenePos().x()));
    Edited();
}

void DrawScene::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    if (!m_pattern || event->button() != Qt::LeftButton)
        return;
    m_releaseColumn = ColumnAt(event->lastScenePos().x());
    m_canTakeBackPress = false;
    // A stroke already finished (its line was left mid-drag, or this is the
    // second release of a double click) draws nothing more.
    if (!m_strokeOpen)
        return;
    m_strokeOpen = false;
    if (SnapshotIsOfCurrent())
        RedrawRange(m_releaseColumn);
    m_pressed = 0;
    Edited();
    ReportStroke();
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
    m_strokeOpen = false;   // the first click was the stroke
}

// ---- Keyboard ----------------------------------------------------------------

static QRectF CellRect(int column)
{
    return QRectF(column * 8, 0, 8, 8);
}

void DrawScene::MoveCursor(int column, bool extend)
{
    column = std::clamp(column, 0, 99);
    if (extend && m_pattern) {
        if (!m_keyStroke) {
            TakeSnapshot();
            m_pressColumn = m_cursor;
            m_keyStroke = true;
        }
        // Redrawn from the stroke's snapshot, as a mouse move is.
        if (SnapshotIsOfCurrent()) {
            RedrawRange(column);
            Edited();
        }
    }
    if (column != m_cursor) {
        update(CellRect(m_cursor));
        m_cursor = column;
        update(CellRect(m_cursor));
    }
}

void DrawScene::keyPressEvent(QKeyEvent *event)
{
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
    case Qt::Key_Left: MoveCursor(m_cursor - 1, shift); break;
    case Qt::Key_Right: MoveCursor(m_cursor + 1, shift); break;
    case Qt::Key_Home: MoveCursor(0, shift); break;
    case Qt::Key_End: MoveCursor(99, shift); break;
    case Qt::Key_Space:
        if (m_pattern && !event->isAutoRepeat()) {
            FinishStroke();
            // One cell, one step for Undo: a click from the keyboard.
            TakeSnapshot();
            m_pressColumn = m_cursor;
            RedrawRange(m_cursor);
            Edited();
            ReportStroke();
        }
        break;
    case Qt::Key_Shift:
        EndKeyStroke();
        break;
    default:
        event->ignore();
        return;
    }
    event->accept();
}

void DrawScene::keyReleaseEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Shift)
        EndKeyStroke();
    event->ignore();
}

void DrawScene::focusInEvent(QFocusEvent *event)
{
    QGraphicsScene::focusInEvent(event);
    update(CellRect(m_cursor));
}

void DrawScene::focusOutEvent(QFocusEvent *event)
{
    QGraphicsScene::focusOutEvent(event);
    EndKeyStroke();
    update(CellRect(m_cursor));
}

void DrawScene::drawForeground(QPainter *painter, const QRectF &rect)
{
    if (!hasFocus() || !rect.intersects(CellRect(m_cursor)))
        return;
    // An outline inside the cell, so lit and dark cells both show it.
    const QPalette palette;
    painter->setPen(QPen(palette.color(QPalette::Active, QPalette::Highlight), 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(CellRect(m_cursor).adjusted(0.5, 0.5, -0.5, -0.5));
}
