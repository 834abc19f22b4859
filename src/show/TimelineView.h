#pragma once

#include "ShowPlan.h"
#include "ShowTiming.h"

#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <vector>

class ElementList;
class QListWidget;
class ShowDocument;
struct Element;

// The rows of the list laid along time (the window's Timeline): each row a
// block as long as it plays, its line standing upright in it (the first dot
// at the top, lit dots red). Time is the song's, with its beat marks drawn
// through, or without a song the steps at the FPS typed. The current row's
// block is highlighted; during a show a playhead moves and the view follows
// it.
//
// A click on a block makes its row current; dragging a block's right edge
// changes the row's hold, snapping to the steps; the wheel scrolls and
// Ctrl+wheel zooms; the context menu plays from a block. Only the columns in
// view are painted, each from the row playing at its time, so the cost of a
// paint does not grow with the rows.
class TimelineView : public QWidget
{
    Q_OBJECT
public:
    explicit TimelineView(QWidget *parent = nullptr);

    // The rows laid out: the list's, each with its element (whose hold a
    // drag changes).
    void SetRows(QListWidget *list, ElementList *elements);
    // The show whose rows and timing are laid out, followed as it changes.
    void SetDocument(const ShowDocument &document);
    // The rows, their holds or the timing changed: the rows are laid out
    // again, once, when the event loop next turns (or when the plan is
    // asked for).
    void TimingChanged();
    const ShowPlan &Plan();
    const ShowTiming &Timing();

    // The list's current row: highlighted, and brought into view.
    void SetCurrentRow(int row);
    // The rows marked with Shift+drag (first > last: none).
    int PartFirst() const { return m_partFirst; }
    int PartLast() const { return m_partLast; }
    int CurrentRow() const { return m_current; }
    // Where the show is (ShowEngine::PlanUs); -1 hides the playhead.
    void SetPlayhead(std::int64_t planUs);
    std::int64_t Playhead() const { return m_playheadUs; }

    // The time shown across the width, and the whole of it.
    std::int64_t FromUs() const { return m_fromUs; }
    std::int64_t ToUs() const { return m_fromUs + m_spanUs; }
    std::int64_t ExtentUs();
    void SetView(std::int64_t fromUs, std::int64_t spanUs);
    // Zooms by `factor` (above 1: in) keeping the time at x in its place.
    void Zoom(double factor, int x);
    // As the music view above maps time: column x shows UsAt(x).
    int XOf(std::int64_t us) const;
    std::int64_t UsAt(int x) const;

    struct Block
    {
        int row = -1;   // -1: none
        int pass = 0;   // passes after the first, along a song that repeats
    };
    // The block at the time of column x.
    Block BlockAt(int x);
    // Where a block lies, from its first column to where the next begins
    // (possibly outside the view); null when it has no time.
    QRect BlockRect(Block block);

    QSize sizeHint() const override { return {400, 64}; }
    QSize minimumSizeHint() const override { return {80, 22}; }

signals:
    void RowClicked(int row);
    // A drag changed this row's hold (the element's already).
    void HoldChanging(int row);
    // A drag of the row's hold ended: it went from `before` to `after`.
    void HoldDragged(int row, int before, int after);
    void PlayFrom(int row, int pass);
    // "Loop this part": the rows marked, over and over.
    void LoopPart(int first, int last);
    void ViewChanged(qint64 fromUs, qint64 toUs);
    // The rows were laid out again.
    void LaidOut();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool event(QEvent *event) override;

private:
    void Relayout();
    void Layout();
    void ClampView();
    std::int64_t MinSpanUs() const;
    // The block whose step is playing at `us`.
    Block Locate(std::int64_t us) const;
    // The first step of a block, as the show counts them.
    std::int64_t FirstStep(Block block) const;
    // The row whose right edge is at x (within a few pixels), or -1.
    int EdgeAt(int x);
    void DragTo(int x);
    void EndDrag(bool keep);
    void EnsureVisible(std::int64_t us);
    void EmitView();

    QListWidget *m_list = nullptr;
    ElementList *m_elements = nullptr;
    const ShowDocument *m_doc = nullptr;

    bool m_stale = true;
    std::vector<int> m_holds;
    ShowTiming m_timing;
    ShowPlan m_plan;
    QTimer m_relayout;

    std::int64_t m_fromUs = 0;
    std::int64_t m_spanUs = 1'000'000;
    bool m_fit = true;   // the whole extent in view, as it grows and shrinks

    int m_current = -1;
    std::int64_t m_playheadUs = -1;

    // A part of the show marked to rehearse: rows m_partFirst to
    // m_partLast (none while first > last), and where its drag began.
    int m_partFirst = 0;
    int m_partLast = -1;
    int m_partFrom = -1;

    int m_dragRow = -1;
    int m_dragBefore = 1;
    bool m_dragWasFit = false;
};
