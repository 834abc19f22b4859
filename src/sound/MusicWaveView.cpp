/*
 * Draws a song's waveform and turns mouse and keys into a start position and mark edits. Positions
 * are kept in microseconds; UsAt and XOf convert between them and pixel columns through the shown
 * range and the current width. SetSong reduces the samples to block peaks once, and MakePeaks
 * derives one peak per column whenever range or width changes, so painting never reads samples.
 * The setters store and repaint silently; signals come from user input alone. m_selected is an
 * index into m_beats, so replacing or erasing marks has to reset it.
 */
#include "MusicWaveView.h"

#include "BeatMarks.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {
// How near (pixels) a press must be to a mark to take it.
constexpr int kGrab = 4;
} // namespace

MusicWaveView::MusicWaveView(QWidget *parent) : QWidget(parent)
{
    // Keys reach keyPressEvent only with focus, which this policy gives on a click or Tab.
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void MusicWaveView::SetSong(std::shared_ptr<const AudioData> audio)
{
    m_audio = std::move(audio);
    m_blocks = m_audio ? BlockPeaks(*m_audio) : std::vector<WavePeak>();
    m_fromUs = 0;
    m_toUs = m_audio ? m_audio->DurationUs() : 0;
    // Needs the blocks and the range of the new song, so it comes after both.
    MakePeaks();
    m_beats.clear();
    m_startUs = 0;
    m_playheadUs = -1;
    m_selected = -1;
    m_dragging = false;
    update();
}

void MusicWaveView::SetBeats(const std::vector<std::int64_t> &beatsUs)
{
    m_beats = beatsUs;
    std::sort(m_beats.begin(), m_beats.end());
    m_selected = -1;
    m_dragging = false;
    update();
}

void MusicWaveView::MakePeaks()
{
    if (!m_audio) {
        m_peaks.clear();
        return;
    }
    const std::int64_t rate = m_audio->sampleRate;
    const int columns = width();
    // Multiplying before dividing keeps fractions of a second: 500,000 us at 48,000 Hz is frame
    // 24,000.
    m_peaks = RangePeaks(*m_audio, m_blocks, m_fromUs * rate / 1'000'000, m_toUs * rate / 1'000'000, columns);
}

void MusicWaveView::SetRange(std::int64_t fromUs, std::int64_t toUs)
{
    if (!m_audio)
        return;
    const std::int64_t duration = m_audio->DurationUs();
    fromUs = std::clamp<std::int64_t>(fromUs, 0, duration);
    // At least one microsecond wide, so that XOf never divides by zero. A start at the very end
    // gives a range one past it, which is why the upper bound grows too.
    toUs = std::clamp<std::int64_t>(toUs, fromUs + 1, std::max(duration, fromUs + 1));
    if (fromUs == m_fromUs && toUs == m_toUs)
        return;
    m_fromUs = fromUs;
    m_toUs = toUs;
    MakePeaks();
    update();
}

void MusicWaveView::SetStart(std::int64_t us)
{
    m_startUs = std::clamp<std::int64_t>(us, 0, m_audio ? m_audio->DurationUs() : 0);
    update();
}

void MusicWaveView::SetPlayhead(std::int64_t us)
{
    if (us == m_playheadUs)
        return;
    // Only the columns of the old and the new playhead change.
    const int before = XOf(m_playheadUs);
    m_playheadUs = us;
    // Negative means hidden or left of the range, and everything is repainted. Otherwise the strip
    // spans both columns and a pixel on either side: from x 10 to 14 it starts at 9 and is 7 wide.
    if (m_playheadUs < 0 || before < 0)
        update();
    else
        update(QRect(std::min(before, XOf(us)) - 1, 0, std::abs(XOf(us) - before) + 3, height()));
}

std::int64_t MusicWaveView::UsAt(int x) const
{
    if (!m_audio || width() <= 1)
        return 0;
    // Dividing by width - 1 puts the range's end on the last pixel: 0 to 1,000,000 us over 101
    // pixels makes x 25 position 250,000. A drag can leave the widget, so the result is held
    // within the song.
    return std::clamp<std::int64_t>(m_fromUs + (m_toUs - m_fromUs) * x / (width() - 1), 0, m_audio->DurationUs());
}

int MusicWaveView::XOf(std::int64_t us) const
{
    if (!m_audio || us < 0 || m_toUs <= m_fromUs)
        return -1;
    // Far outside the part shown, still a place left or right of it.
    const std::int64_t x = (us - m_fromUs) * (width() - 1) / (m_toUs - m_fromUs);
    // Zoomed in far enough, a distant mark lies billions of pixels away, more than an int holds.
    return static_cast<int>(std::clamp<std::int64_t>(x, -100'000, 100'000));
}

int MusicWaveView::BeatAt(int x) const
{
    int best = -1;
    // One more than the reach, as the comparison is strict: a distance of 4 is taken, 5 is not. Of
    // two equally near marks the earlier index wins.
    int bestDistance = kGrab + 1;
    for (std::size_t i = 0; i < m_beats.size(); ++i) {
        const int d = std::abs(XOf(m_beats[i]) - x);
        if (d < bestDistance) {
            best = static_cast<int>(i);
            bestDistance = d;
        }
    }
    return best;
}

void MusicWaveView::DeleteBeat(int index)
{
    // BeatAt's -1 for no mark ends here, so callers need not check.
    if (index < 0 || index >= static_cast<int>(m_beats.size()))
        return;
    m_beats.erase(m_beats.begin() + index);
    m_selected = -1;
    m_dragging = false;
    update();
    emit BeatsEdited(Edit::Deleted);
}

void MusicWaveView::resizeEvent(QResizeEvent *)
{
    MakePeaks();
}

void MusicWaveView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0x20, 0x22, 0x26));
    const int mid = height() / 2;
    // Leaves a margin of two pixels: at height 80 the middle is 40 and half is 38, so full scale
    // runs from y 2 to 78.
    const int half = std::max(1, height() / 2 - 2);
    if (!m_audio) {
        p.setPen(QColor(0x90, 0x90, 0x90));
        p.drawText(rect(), Qt::AlignCenter, tr("No music"));
        return;
    }
    // The part before the start is dimmed: the next show does not play it.
    const int startX = XOf(m_startUs);
    p.setPen(QColor(0x4c, 0xa3, 0xdd));
    for (int x = 0; x < static_cast<int>(m_peaks.size()); ++x) {
        // The colour changes once, on reaching the start. A start left of the range brightens all
        // columns from 0; one right of it is never reached.
        if (x == std::max(startX, 0))
            p.setPen(QColor(0x6c, 0xc3, 0xfd));
        const WavePeak &peak = m_peaks[static_cast<std::size_t>(x)];
        p.drawLine(x, mid - static_cast<int>(peak.high * half), x, mid - static_cast<int>(peak.low * half));
    }
    if (startX > 0)
        p.fillRect(0, 0, startX, height(), QColor(0, 0, 0, 90));
    for (std::size_t i = 0; i < m_beats.size(); ++i) {
        const bool selected = static_cast<int>(i) == m_selected;
        p.setPen(QPen(selected ? QColor(0xff, 0xd0, 0x40) : QColor(0xff, 0x80, 0x30), selected ? 3 : 1));
        const int x = XOf(m_beats[i]);
        p.drawLine(x, 0, x, height() / 4);
        p.drawLine(x, height() - height() / 4, x, height());
    }
    p.setPen(QPen(QColor(0x40, 0xe0, 0x70), 2));
    p.drawLine(startX, 0, startX, height());
    if (m_playheadUs >= 0) {
        p.setPen(QPen(Qt::white, 1));
        const int x = XOf(m_playheadUs);
        p.drawLine(x, 0, x, height());
    }
}

void MusicWaveView::mousePressEvent(QMouseEvent *event)
{
    if (!m_audio)
        return;
    const int x = event->position().toPoint().x();
    const int hit = BeatAt(x);
    if (event->button() == Qt::RightButton) {
        DeleteBeat(hit);
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    m_selected = hit;
    m_dragging = hit >= 0;
    // Tells a drag from a mere press, which selects the mark but reports no edit on release.
    m_dragMoved = false;
    if (hit < 0) {
        SetStart(UsAt(x));
        emit StartChosen(m_startUs);
    }
    update();
}

void MusicWaveView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging || !(event->buttons() & Qt::LeftButton))
        return;
    // The returned index replaces the selection, so the next move continues with it.
    m_selected = MoveBeatMark(m_beats, m_selected, UsAt(event->position().toPoint().x()));
    m_dragMoved = true;
    update();
}

void MusicWaveView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_dragging)
        return;
    m_dragging = false;
    if (m_dragMoved)
        emit BeatsEdited(Edit::Moved);
}

void MusicWaveView::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && m_selected >= 0) {
        DeleteBeat(m_selected);
        return;
    }
    // Other keys, and Delete with nothing selected, go on to the base class, which lets a parent
    // handle them.
    QWidget::keyPressEvent(event);
}
