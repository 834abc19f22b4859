#pragma once

#include "AudioFile.h"

#include <QWidget>

#include <cstdint>
#include <vector>

// The song at a glance (the window's MusicView): its waveform, the beat
// marks, where the next show starts and, while it plays, the playhead. The
// whole song fits the width, or the part of it the timeline below shows.
//
// A click on the waveform sets the start. A press on a mark selects it; a
// drag moves it. The selected mark goes with the Delete key, a mark with a
// right-click.
class MusicWaveView : public QWidget
{
    Q_OBJECT
public:
    enum class Edit { Moved, Deleted };
    Q_ENUM(Edit)

    explicit MusicWaveView(QWidget *parent = nullptr);

    // A song to show (null: none); beats and start are cleared.
    void SetSong(std::shared_ptr<const AudioData> audio);
    void SetBeats(const std::vector<std::int64_t> &beatsUs);
    const std::vector<std::int64_t> &Beats() const { return m_beats; }
    // The part of the song shown across the width (the whole song after
    // SetSong); the timeline below keeps it to its own.
    void SetRange(std::int64_t fromUs, std::int64_t toUs);
    std::int64_t RangeFrom() const { return m_fromUs; }
    std::int64_t RangeTo() const { return m_toUs; }
    void SetStart(std::int64_t us);
    std::int64_t Start() const { return m_startUs; }
    // -1 hides the playhead.
    void SetPlayhead(std::int64_t us);
    std::int64_t Playhead() const { return m_playheadUs; }
    int SelectedBeat() const { return m_selected; }

    // The song position at x, and the x of a position (in this widget).
    std::int64_t UsAt(int x) const;
    int XOf(std::int64_t us) const;

    QSize sizeHint() const override { return {400, 80}; }
    QSize minimumSizeHint() const override { return {80, 48}; }

signals:
    void StartChosen(qint64 us);
    // The marks were changed by a drag (once, when it ends) or a deletion;
    // Beats() has them as they are now.
    void BeatsEdited(MusicWaveView::Edit edit);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    int BeatAt(int x) const;
    void DeleteBeat(int index);
    void MakePeaks();

    std::shared_ptr<const AudioData> m_audio;
    std::vector<WavePeak> m_blocks;  // the song's peaks in blocks, made once a song
    std::vector<WavePeak> m_peaks;   // one per pixel column, made on resize and range changes
    std::int64_t m_fromUs = 0;
    std::int64_t m_toUs = 0;
    std::vector<std::int64_t> m_beats;
    std::int64_t m_startUs = 0;
    std::int64_t m_playheadUs = -1;
    int m_selected = -1;
    bool m_dragging = false;
    bool m_dragMoved = false;
};
