#include "TimelineView.h"

#include "ShowDocument.h"
#include "elements/ListRows.h"

#include "elements/Element.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

const QColor kBackground(0x20, 0x22, 0x26);
const QRgb kDarkCell = qRgb(0x3a, 0x3d, 0x44);
const QRgb kLitCell = kLitColour;
// Passes after the first, along a song that repeats: the same, dimmer.
const QRgb kDarkCellAgain = qRgb(0x2c, 0x2e, 0x33);
const QRgb kLitCellAgain = qRgb(0x90, 0x1c, 0x1c);
// How near (pixels) a press must be to a block's right edge to take it, on
// either side, and how wide a block must be for its edge to be taken. A
// block's middle third always selects it, however narrow the block.
constexpr int kGrab = 6;
constexpr int kNarrowestDraggable = 6;

// a * b / c without overflow on the way (times of long shows times pixels).
std::int64_t MulDiv(std::int64_t a, std::int64_t b, std::int64_t c)
{
    return static_cast<std::int64_t>(static_cast<__int128>(a) * b / c);
}

} // namespace

TimelineView::TimelineView(QWidget *parent)
    : QWidget(parent), m_plan({}, StepSchedule::Fps(0, 1))
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);   // the cursor shows where an edge can be dragged
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // However many changes come at once (rows inserted one by one), the
    // rows are laid out once, when the event loop next turns.
    m_relayout.setSingleShot(true);
    m_relayout.setInterval(0);
    connect(&m_relayout, &QTimer::timeout, this, &TimelineView::Relayout);
}

void TimelineView::SetRows(QListWidget *list, ElementList *elements)
{
    m_list = list;
    m_elements = elements;
    TimingChanged();
}

void TimelineView::SetDocument(const ShowDocument &document)
{
    m_doc = &document;
    connect(m_doc, &ShowDocument::TimingChanged, this, &TimelineView::TimingChanged);
    TimingChanged();
}

void TimelineView::TimingChanged()
{
    m_stale = true;
    m_relayout.start();
}

const ShowPlan &TimelineView::Plan()
{
    Layout();
    return m_plan;
}

const ShowTiming &TimelineView::Timing()
{
    Layout();
    return m_timing;
}

void TimelineView::Relayout()
{
    Layout();
    update();
    emit LaidOut();
}

void TimelineView::Layout()
{
    if (!m_stale)
        return;
    m_stale = false;
    const bool song = m_timing.song;
    const std::int64_t songUs = m_timing.songUs;
    m_timing = m_doc ? m_doc->Timing() : ShowTiming();
    // Along another time (a song loaded or gone): the whole of it.
    if (m_timing.song != song || m_timing.songUs != songUs)
        m_fit = true;
    m_holds = m_timing.holds;
    m_plan = ShowPlan(m_holds, m_timing.schedule);
    const std::int64_t from = m_fromUs, span = m_spanUs;
    ClampView();
    if (from != m_fromUs || span != m_spanUs)
        EmitView();
}

std::int64_t TimelineView::ExtentUs()
{
    Layout();
    if (m_timing.song)
        return std::max<std::int64_t>(m_timing.songUs, 1);
    if (!m_timing.Playable())
        return 1'000'000;
    // Up to the step that ends a single pass.
    return std::max<std::int64_t>(m_plan.Schedule().DueUs(m_plan.Steps() + 1), 1000);
}

std::int64_t TimelineView::MinSpanUs() const
{
    // A few steps across the width at the most.
    if (m_timing.schedule.Mode() == StepMode::Fps && m_timing.fps > 0)
        return std::max<std::int64_t>(4'000'000 / m_timing.fps, 1000);
    return 1'000'000;
}

void TimelineView::ClampView()
{
    const std::int64_t extent = ExtentUs();
    if (m_fit) {
        m_fromUs = 0;
        m_spanUs = extent;
        return;
    }
    m_spanUs = std::clamp(m_spanUs, std::min(MinSpanUs(), extent), extent);
    m_fromUs = std::clamp<std::int64_t>(m_fromUs, 0, extent - m_spanUs);
    m_fit = m_spanUs >= extent;
}

void TimelineView::EmitView()
{
    emit ViewChanged(m_fromUs, m_fromUs + m_spanUs);
}

void TimelineView::SetView(std::int64_t fromUs, std::int64_t spanUs)
{
    Layout();
    const std::int64_t from = m_fromUs, span = m_spanUs;
    m_fit = spanUs >= ExtentUs();
    m_fromUs = fromUs;
    m_spanUs = spanUs;
    ClampView();
    if (from != m_fromUs || span != m_spanUs) {
        EmitView();
        update();
    }
}

void TimelineView::Zoom(double factor, int x)
{
    if (factor <= 0)
        return;
    const std::int64_t at = UsAt(x);
    const auto span = static_cast<std::int64_t>(std::llround(static_cast<double>(m_spanUs) / factor));
    const std::int64_t clamped = std::clamp(span, std::min(MinSpanUs(), ExtentUs()), ExtentUs());
    // The time under the pointer stays under it.
    const std::int64_t from = width() > 1 ? at - MulDiv(clamped, x, width() - 1) : at;
    SetView(from, clamped);
}

int TimelineView::XOf(std::int64_t us) const
{
    if (m_spanUs <= 0 || width() <= 1)
        return 0;
    // As the music view: column x shows the time UsAt(x); times before the
    // view fall left of it.
    const __int128 scaled = static_cast<__int128>(us - m_fromUs) * (width() - 1);
    std::int64_t x = static_cast<std::int64_t>(scaled / m_spanUs);
    if (scaled < 0 && scaled % m_spanUs != 0)
        --x;
    return static_cast<int>(std::clamp<std::int64_t>(x, -100'000, 100'000));
}

std::int64_t TimelineView::UsAt(int x) const
{
    if (width() <= 1)
        return m_fromUs;
    return m_fromUs + MulDiv(m_spanUs, x, width() - 1);
}

TimelineView::Block TimelineView::Locate(std::int64_t us) const
{
    if (!m_timing.Playable() || m_plan.Steps() == 0)
        return {};
    if (m_timing.song && us >= m_timing.songUs)
        return {};   // nothing plays after the song
    std::int64_t step = m_plan.Schedule().StepsDueBy(us);
    if (step < 1)
        return {};
    Block block;
    if (step > m_plan.Steps()) {
        // The step after a single pass ends the show; along a song that
        // repeats, the rows go round.
        if (!m_timing.song || !m_timing.repeat)
            return {};
        block.pass = static_cast<int>((step - 1) / m_plan.Steps());
        step = (step - 1) % m_plan.Steps() + 1;
    }
    block.row = m_plan.RowOfStep(step);
    return block;
}

TimelineView::Block TimelineView::BlockAt(int x)
{
    Layout();
    return Locate(UsAt(x));
}

std::int64_t TimelineView::FirstStep(Block block) const
{
    return static_cast<std::int64_t>(block.pass) * m_plan.Steps() + m_plan.FirstStep(block.row);
}

QRect TimelineView::BlockRect(Block block)
{
    Layout();
    if (block.row < 0 || block.row >= m_plan.Rows() || !m_timing.Playable())
        return {};
    const StepSchedule &schedule = m_plan.Schedule();
    const std::int64_t first = FirstStep(block);
    const std::int64_t start = schedule.DueUs(first);
    if (start < 0 || (m_timing.song && start >= m_timing.songUs))
        return {};
    const std::int64_t steps = m_plan.FirstStep(block.row + 1) - m_plan.FirstStep(block.row);
    std::int64_t end = schedule.DueUs(first + steps);
    // Past the last beat mark the row lasts to the song's end.
    if (end < 0 || (m_timing.song && end > m_timing.songUs))
        end = ExtentUs();
    const int left = XOf(start);
    return QRect(left, 0, std::max(XOf(end) - left, 1), height());
}

// ---- Painting ------------------------------------------------------------------

void TimelineView::paintEvent(QPaintEvent *event)
{
    Layout();
    QPainter p(this);
    const QRect area = event->rect().intersected(rect());
    p.fillRect(area, kBackground);
    if (area.isEmpty())
        return;
    QString note;
    if (!m_timing.Playable())
        note = tr("Set a number to FPS");
    else if (m_plan.Schedule().Mode() == StepMode::Beats && m_plan.Schedule().StepCount() == 0)
        note = tr("No beat marks yet: tap them while the show plays");
    else if (m_plan.Rows() == 0)
        note = tr("No elements");
    if (!m_list || !m_doc || !note.isEmpty()) {
        p.setPen(QColor(0x90, 0x90, 0x90));
        p.drawText(rect(), Qt::AlignCenter, note);
        return;
    }
    const int h = height();
    // Which cells each pixel row shows: a dot lit anywhere in its cells
    // lights it, so no dot is lost however low the strip.
    std::vector<std::pair<int, int>> cells(static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) {
        const int first = y * kCellCount / h;
        cells[static_cast<std::size_t>(y)] = {first, std::max(first + 1, (y + 1) * kCellCount / h)};
    }
    // Each column from the row playing at its time.
    QImage image(area.width(), h, QImage::Format_RGB32);
    std::vector<QRgb> column(static_cast<std::size_t>(h), kBackground.rgb());
    std::vector<int> starts;   // columns where a block begins
    Block last = Locate(UsAt(area.left() - 1));
    bool first = true;
    for (int i = 0; i < area.width(); ++i) {
        const Block block = Locate(UsAt(area.left() + i));
        if (first || block.row != last.row || block.pass != last.pass) {
            if (block.row >= 0 && (block.row != last.row || block.pass != last.pass))
                starts.push_back(area.left() + i);
            first = false;
            last = block;
            const Element *element = m_doc->Rows().At(block.row);
            for (int y = 0; y < h; ++y) {
                QRgb colour = kBackground.rgb();
                if (element) {
                    const auto [from, to] = cells[static_cast<std::size_t>(y)];
                    bool lit = false;
                    for (int c = from; c < to && !lit; ++c)
                        lit = (*element->pattern)[static_cast<std::size_t>(c)] != 0;
                    colour = block.pass == 0 ? (lit ? kLitCell : kDarkCell) : (lit ? kLitCellAgain : kDarkCellAgain);
                }
                column[static_cast<std::size_t>(y)] = colour;
            }
        }
        for (int y = 0; y < h; ++y)
            reinterpret_cast<QRgb *>(image.scanLine(y))[i] = column[static_cast<std::size_t>(y)];
    }
    p.drawImage(area.topLeft(), image);

    // The part marked to rehearse, lighter.
    if (m_partLast >= m_partFirst && m_partLast < m_plan.Rows()) {
        const QRect first = BlockRect(Block{m_partFirst, 0});
        const QRect last = BlockRect(Block{m_partLast, 0});
        if (!first.isNull() && !last.isNull())
            p.fillRect(QRect(QPoint(first.left(), 0), QPoint(last.right(), h - 1)), QColor(255, 255, 255, 70));
    }

    // A gap before each block wide enough to show one.
    p.setPen(kBackground);
    for (int x : starts) {
        const QRect block = BlockRect(Locate(UsAt(x)));
        if (block.width() >= 4)
            p.drawLine(x, 0, x, h);
    }

    // The steps, where there is room to see them: what a drag snaps to.
    const StepSchedule &schedule = m_plan.Schedule();
    const std::int64_t firstStep = schedule.StepsDueBy(UsAt(area.left())) + 1;
    const std::int64_t lastStep = schedule.StepsDueBy(UsAt(area.right()));
    if (lastStep >= firstStep && (lastStep - firstStep + 1) * 6 <= std::max(width(), 1)) {
        p.setPen(QColor(0xa0, 0xa0, 0xa0));
        for (std::int64_t step = firstStep; step <= lastStep; ++step) {
            const int x = XOf(schedule.DueUs(step));
            p.drawLine(x, 0, x, 2);
            p.drawLine(x, h - 3, x, h - 1);
        }
    }

    if (m_timing.song) {
        // The beat marks, drawn through, and where the show starts.
        const auto &beats = m_timing.beatsUs;
        p.setPen(QColor(0xff, 0x80, 0x30, 140));
        auto it = std::lower_bound(beats.begin(), beats.end(), UsAt(area.left()));
        const auto end = std::upper_bound(beats.begin(), beats.end(), UsAt(area.right() + 1));
        int lastX = -1;
        for (; it != end; ++it) {
            const int x = XOf(*it);
            if (x != lastX)
                p.drawLine(x, 0, x, h);
            lastX = x;
        }
        p.setPen(QPen(QColor(0x40, 0xe0, 0x70), 2));
        const int startX = XOf(m_timing.startUs);
        p.drawLine(startX, 0, startX, h);
    }

    // The current row's block, in each pass in view.
    if (m_current >= 0 && m_current < m_plan.Rows()) {
        int lastPass = 0;
        if (m_timing.song && m_timing.repeat && m_plan.Steps() > 0)
            lastPass = static_cast<int>(std::min<std::int64_t>(
                (std::max<std::int64_t>(schedule.StepsDueBy(ToUs()), 1) - 1) / m_plan.Steps(), 1'000'000));
        const int firstPass = std::max(Locate(FromUs()).pass, 0);
        const QColor highlight = palette().color(QPalette::Highlight);
        QColor fill = highlight;
        fill.setAlpha(60);
        for (int pass = firstPass; pass <= lastPass; ++pass) {
            QRect block = BlockRect({m_current, pass});
            if (block.isNull() || block.right() < area.left() - 2 || block.left() > area.right() + 2)
                continue;
            if (block.width() < 3)
                block.adjust(-1, 0, 3 - block.width() - 1, 0);
            p.fillRect(block, fill);
            p.setPen(QPen(highlight, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRect(block.adjusted(1, 1, -1, -1));
        }
    }

    if (m_dragRow >= 0) {
        // The hold as it stands, beside the edge being dragged.
        const QRect block = BlockRect({m_dragRow, 0});
        const QString text = QStringLiteral("×%1").arg(m_holds[static_cast<std::size_t>(m_dragRow)]);
        const QRect box = fontMetrics().boundingRect(text).adjusted(-3, -1, 3, 1);
        QRect at(QPoint(block.right() + 4, 2), box.size());
        if (at.right() > width())
            at.moveRight(block.right() - 4);
        p.fillRect(at, QColor(0, 0, 0, 170));
        p.setPen(Qt::white);
        p.drawText(at, Qt::AlignCenter, text);
    }

    if (m_playheadUs >= 0) {
        p.setPen(QPen(Qt::white, 1));
        const int x = XOf(m_playheadUs);
        p.drawLine(x, 0, x, h);
    }
}

void TimelineView::resizeEvent(QResizeEvent *)
{
    // The same times across the new width.
    EmitView();
}

// ---- Where the user looks ------------------------------------------------------

void TimelineView::EnsureVisible(std::int64_t us)
{
    if (m_fit || (us >= m_fromUs && us < m_fromUs + m_spanUs))
        return;
    SetView(us - m_spanUs / 10, m_spanUs);
}

void TimelineView::SetCurrentRow(int row)
{
    Layout();
    if (row != m_current)
        update();
    m_current = row;
    if (row < 0 || row >= m_plan.Rows() || !m_timing.Playable())
        return;
    const std::int64_t start = m_plan.Schedule().DueUs(m_plan.FirstStep(row));
    if (start >= 0)
        EnsureVisible(start);
}

void TimelineView::SetPlayhead(std::int64_t planUs)
{
    Layout();
    // A plain show that repeats plays the same pass again: the playhead goes
    // round it.
    if (planUs >= 0 && !m_timing.song && m_timing.repeat && m_timing.Playable() && m_plan.Steps() > 0) {
        const StepSchedule &schedule = m_plan.Schedule();
        const std::int64_t step = schedule.StepsDueBy(planUs);
        if (step > m_plan.Steps())
            planUs -= schedule.DueUs((step - 1) / m_plan.Steps() * m_plan.Steps());
    }
    if (planUs == m_playheadUs)
        return;
    const int before = XOf(m_playheadUs);
    const bool shown = m_playheadUs >= 0;
    m_playheadUs = planUs;
    if (shown)
        update(QRect(before - 1, 0, 3, height()));
    if (planUs < 0)
        return;
    const std::int64_t from = m_fromUs;
    EnsureVisible(planUs);
    if (from == m_fromUs)
        update(QRect(XOf(planUs) - 1, 0, 3, height()));
}

// ---- The mouse and the keys -----------------------------------------------------

int TimelineView::EdgeAt(int x)
{
    Layout();
    const Block at = BlockAt(x);
    // The edge may be this block's right one or the one before's; past the
    // pass, the last row's. Only the first pass's edges are dragged.
    int candidates[2] = {at.row, at.row - 1};
    if (at.row < 0) {
        candidates[0] = m_plan.Rows() - 1;
        candidates[1] = -1;
    } else if (at.pass > 0) {
        candidates[0] = at.row == 0 && at.pass == 1 ? m_plan.Rows() - 1 : -1;
        candidates[1] = -1;
    }
    int best = -1;
    int bestDistance = 0;
    for (int row : candidates) {
        if (row < 0)
            continue;
        const QRect block = BlockRect({row, 0});
        if (block.isNull() || block.width() < kNarrowestDraggable)
            continue;
        // The edge is the next block's first column. Counted in columns from
        // it: 1 is the block's last column, or the next one's first.
        const int edge = block.left() + block.width();
        int distance = 0, reach = 0;
        if (x < edge) {
            distance = edge - x;
            reach = std::min(kGrab, block.width() / 3);
        } else {
            distance = x - edge + 1;
            const Block next = row + 1 < m_plan.Rows() ? Block{row + 1, 0} : Block{0, 1};
            const QRect after = BlockRect(next);
            reach = after.isNull() ? kGrab : std::min(kGrab, std::max(after.width() / 3, 1));
        }
        if (distance <= reach && (best < 0 || distance < bestDistance)) {
            best = row;
            bestDistance = distance;
        }
    }
    return best;
}

void TimelineView::DragTo(int x)
{
    Element *element = m_elements->Find(m_list->item(m_dragRow));
    if (!element) {
        m_dragRow = -1;
        return;
    }
    // The step nearest the pointer ends the block: it is where the next row begins.
    const StepSchedule &schedule = m_plan.Schedule();
    const std::int64_t at = UsAt(x);
    const std::int64_t due = schedule.StepsDueBy(at);
    std::int64_t end = due;
    const std::int64_t next = schedule.DueUs(due + 1);
    if (next >= 0 && (due < 1 || next - at < at - schedule.DueUs(due)))
        end = due + 1;
    const int hold = static_cast<int>(std::clamp<std::int64_t>(end - m_plan.FirstStep(m_dragRow), 1, kMaxHold));
    if (hold == element->hold)
        return;
    element->hold = hold;
    m_holds[static_cast<std::size_t>(m_dragRow)] = hold;
    // The view stays as it was until the drag ends, so that the edge stays
    // under the pointer.
    m_plan = ShowPlan(m_holds, m_timing.schedule);
    update();
    emit HoldChanging(m_dragRow);
    emit LaidOut();
}

void TimelineView::EndDrag(bool keep)
{
    const int row = m_dragRow;
    m_dragRow = -1;
    m_fit = m_dragWasFit;
    const std::int64_t from = m_fromUs, span = m_spanUs;
    ClampView();
    if (from != m_fromUs || span != m_spanUs)
        EmitView();
    update();
    Element *element = m_elements->Find(m_list->item(row));
    if (!element)
        return;
    if (!keep && element->hold != m_dragBefore) {
        element->hold = m_dragBefore;
        TimingChanged();
        emit HoldChanging(row);
        return;
    }
    if (element->hold != m_dragBefore)
        emit HoldDragged(row, m_dragBefore, element->hold);
}

void TimelineView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_list)
        return;
    const int x = event->position().toPoint().x();
    const int edge = EdgeAt(x);
    if (edge >= 0) {
        Element *element = m_elements->Find(m_list->item(edge));
        if (!element)
            return;
        m_dragRow = edge;
        m_dragBefore = element->hold;
        m_dragWasFit = m_fit;
        m_fit = false;
        emit RowClicked(edge);
        update();
        return;
    }
    const Block block = BlockAt(x);
    // Shift+drag marks a part of the show to rehearse.
    if ((event->modifiers() & Qt::ShiftModifier) && block.row >= 0) {
        m_partFrom = block.row;
        m_partFirst = m_partLast = block.row;
        update();
        return;
    }
    if (m_partLast >= m_partFirst) {
        m_partFirst = 0;   // a plain click lets the part go
        m_partLast = -1;
        update();
    }
    if (block.row >= 0)
        emit RowClicked(block.row);
}

void TimelineView::mouseMoveEvent(QMouseEvent *event)
{
    const int x = event->position().toPoint().x();
    if (m_dragRow >= 0 && (event->buttons() & Qt::LeftButton)) {
        DragTo(x);
        return;
    }
    if (m_partFrom >= 0 && (event->buttons() & Qt::LeftButton)) {
        const Block block = BlockAt(std::clamp(x, 0, width() - 1));
        if (block.row >= 0) {
            m_partFirst = std::min(m_partFrom, block.row);
            m_partLast = std::max(m_partFrom, block.row);
            update();
        }
        return;
    }
    if (event->buttons() == Qt::NoButton && m_list) {
        if (EdgeAt(x) >= 0)
            setCursor(Qt::SizeHorCursor);
        else
            unsetCursor();
    }
}

void TimelineView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_dragRow >= 0)
        EndDrag(true);
    if (event->button() == Qt::LeftButton)
        m_partFrom = -1;
}

void TimelineView::wheelEvent(QWheelEvent *event)
{
    const QPoint delta = event->angleDelta();
    if (event->modifiers() & Qt::ControlModifier) {
        if (delta.y() != 0)
            Zoom(std::pow(1.25, delta.y() / 120.0), event->position().toPoint().x());
    } else {
        // A notch moves an eighth of the view; down (or right) is later.
        const int turned = delta.x() != 0 ? delta.x() : delta.y();
        SetView(m_fromUs - MulDiv(m_spanUs / 8, turned, 120), m_spanUs);
    }
    event->accept();
}

void TimelineView::keyPressEvent(QKeyEvent *event)
{
    Layout();
    const int rows = m_plan.Rows();
    int row = -1;
    switch (event->key()) {
    case Qt::Key_Left: row = std::max(m_current - 1, 0); break;
    case Qt::Key_Right: row = std::min(m_current + 1, rows - 1); break;
    case Qt::Key_Home: row = 0; break;
    case Qt::Key_End: row = rows - 1; break;
    default: QWidget::keyPressEvent(event); return;
    }
    if (row >= 0 && row < rows)
        emit RowClicked(row);
}

void TimelineView::contextMenuEvent(QContextMenuEvent *event)
{
    Block block;
    QPoint at = event->pos();
    if (event->reason() == QContextMenuEvent::Keyboard) {
        // From the keyboard: the current row's block.
        block.row = m_current;
        const QRect rect = BlockRect(block);
        if (rect.isNull())
            return;
        at = QPoint(std::clamp(rect.center().x(), 0, width() - 1), height() / 2);
    } else {
        block = BlockAt(at.x());
    }
    if (block.row < 0 || block.row >= Plan().Rows())
        return;
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("TimelineMenu"));
    QAction *play = menu.addAction(tr("Play from here"));
    play->setObjectName(QStringLiteral("actionPlayFromHere"));
    QAction *loop = menu.addAction(tr("Loop this part"));
    loop->setObjectName(QStringLiteral("actionLoopPart"));
    loop->setEnabled(m_partLast >= m_partFirst);
    QAction *chosen = menu.exec(mapToGlobal(at));
    if (chosen == play)
        emit PlayFrom(block.row, block.pass);
    else if (chosen == loop)
        emit LoopPart(m_partFirst, m_partLast);
}

bool TimelineView::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip && m_list) {
        auto *help = static_cast<QHelpEvent *>(event);
        const Block block = BlockAt(help->pos().x());
        const QListWidgetItem *item = block.row >= 0 ? m_list->item(block.row) : nullptr;
        if (!item) {
            QToolTip::hideText();
            event->ignore();
            return true;
        }
        const std::int64_t start = m_plan.Schedule().DueUs(FirstStep(block));
        const int hold = m_holds[static_cast<std::size_t>(block.row)];
        QToolTip::showText(help->globalPos(),
                           tr("%1: hold %2, from %3").arg(item->text()).arg(hold).arg(MinutesAndTenths(start)),
                           this, BlockRect(block));
        return true;
    }
    return QWidget::event(event);
}
