#pragma once

#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <vector>

class NetListener;
class ProjectorLink;
class ProjectorStats;

// The beam: the latest frame's 100 dots across the width, lit ones red with a
// glow; blanked to dim outlines while the watchdog says "silent".
class BeamView : public QWidget
{
public:
    explicit BeamView(QWidget *parent = nullptr);
    void SetState(const unsigned char *cells, bool blanked);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    unsigned char m_cells[100] = {};
    bool m_any = false;
    bool m_blanked = true;
};

// The trace: the latest frames stacked, one row each, newest at the bottom.
class TraceView : public QWidget
{
public:
    TraceView(const ProjectorStats &stats, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    const ProjectorStats &m_stats;
};

// What the virtual projector shows: beam, trace and the state of the link.
class ProjectorWindow : public QWidget
{
    Q_OBJECT

public:
    explicit ProjectorWindow(ProjectorLink &link, QWidget *parent = nullptr);
    // What a network listener receives, shown below the serial line's.
    void AddListener(const NetListener &listener);
    // Brings every view up to date now (also done on a timer).
    void Refresh();

private:
    QLabel *AddRow(const QString &caption, const char *objectName);
    void SetText(QLabel *label, const QString &text, const char *color = nullptr);

    ProjectorLink &m_link;
    BeamView *m_beam;
    TraceView *m_trace;
    QLabel *m_port = nullptr;
    QLabel *m_state = nullptr;
    QLabel *m_line = nullptr;
    QLabel *m_frames = nullptr;
    QLabel *m_ticks = nullptr;
    QLabel *m_watchdog = nullptr;
    QLabel *m_errors = nullptr;
    class QGridLayout *m_grid = nullptr;
    QTimer m_refresh;
    quint64 m_shownFrames = ~0ull;
    struct ListenerView
    {
        const NetListener *listener;
        BeamView *beam;
        TraceView *trace;
        QLabel *state;
        QLabel *frames;
        QLabel *errors;
        quint64 shownFrames = ~0ull;
    };
    std::vector<ListenerView> m_listeners;
    class QVBoxLayout *m_layout = nullptr;
};
