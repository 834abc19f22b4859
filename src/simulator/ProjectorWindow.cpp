#include "ProjectorWindow.h"

#include "NetListener.h"
#include "ProjectorLink.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QPainter>
#include <QRadialGradient>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
const QColor kBackground(11, 11, 16);
const QColor kLit(255, 48, 32);
const QColor kDark(58, 22, 24);
const QColor kTraceDark(22, 20, 28);
constexpr int kRefreshMs = 25;   // quicker than the 50 ms watchdog
}

BeamView::BeamView(QWidget *parent) : QWidget(parent)
{
    setMinimumHeight(70);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void BeamView::SetState(const unsigned char *cells, bool blanked)
{
    const bool any = cells != nullptr;
    if (any == m_any && blanked == m_blanked && (!any || std::equal(cells, cells + 100, m_cells)))
        return;
    m_any = any;
    m_blanked = blanked;
    if (any)
        std::copy(cells, cells + 100, m_cells);
    update();
}

void BeamView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), kBackground);
    p.setRenderHint(QPainter::Antialiasing);
    const double pitch = width() / 100.0;
    const double y = height() / 2.0;
    const double core = std::max(1.5, pitch * 0.28);
    const double glow = std::min(pitch * 1.6, height() * 0.45);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 100; ++i) {
        const QPointF at((i + 0.5) * pitch, y);
        const bool lit = m_any && m_cells[i];
        if (lit && !m_blanked) {
            QRadialGradient halo(at, glow);
            halo.setColorAt(0, QColor(255, 40, 20, 170));
            halo.setColorAt(0.35, QColor(255, 30, 10, 60));
            halo.setColorAt(1, QColor(255, 0, 0, 0));
            p.setBrush(halo);
            p.drawEllipse(at, glow, glow);
            p.setBrush(QColor(255, 210, 190));
            p.drawEllipse(at, core * 0.55, core * 0.55);
            p.setBrush(kLit);
            p.drawEllipse(at, core, core);
            p.setBrush(QColor(255, 220, 200));
            p.drawEllipse(at, core * 0.45, core * 0.45);
        } else if (lit) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(QColor(150, 50, 50), 1));
            p.drawEllipse(at, core, core);
            p.setPen(Qt::NoPen);
        } else {
            p.setBrush(kDark);
            p.drawEllipse(at, core * 0.6, core * 0.6);
        }
    }
}

TraceView::TraceView(const ProjectorStats &stats, QWidget *parent) : QWidget(parent), m_stats(stats)
{
    setMinimumHeight(120);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TraceView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), kBackground);
    // Rows half as high as a cell is wide, so an imported picture keeps its shape roughly.
    const double cellWidth = width() / 100.0;
    const int rows = std::clamp(static_cast<int>(std::lround(height() / std::max(1.0, cellWidth / 2))), 1,
                                ProjectorStats::kTraceRows);
    QImage image(100, rows, QImage::Format_RGB32);
    image.fill(kBackground);
    const auto &trace = m_stats.Trace();
    const int shown = std::min<int>(rows, static_cast<int>(trace.size()));
    for (int r = 0; r < shown; ++r) {
        const LinePattern &cells = trace[trace.size() - shown + r];
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(rows - shown + r));
        for (int c = 0; c < 100; ++c)
            line[c] = cells[c] ? kLit.rgb() : kTraceDark.rgb();
    }
    p.drawImage(rect(), image);
}

ProjectorWindow::ProjectorWindow(ProjectorLink &link, QWidget *parent) : QWidget(parent), m_link(link)
{
    setObjectName(QStringLiteral("ProjectorWindow"));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kBackground);
    pal.setColor(QPalette::WindowText, QColor(205, 205, 215));
    setPalette(pal);
    setAutoFillBackground(true);
    resize(820, 560);

    auto *layout = new QVBoxLayout(this);
    m_layout = layout;
    m_beam = new BeamView(this);
    m_beam->setObjectName(QStringLiteral("Beam"));
    m_trace = new TraceView(link.Stats(), this);
    m_trace->setObjectName(QStringLiteral("Trace"));
    layout->addWidget(m_beam);
    layout->addWidget(m_trace, 1);
    m_grid = new QGridLayout;
    m_grid->setColumnStretch(1, 1);
    layout->addLayout(m_grid);
    m_port = AddRow(QStringLiteral("Port"), "LabelPort");
    m_state = AddRow(QStringLiteral("Sender"), "LabelState");
    m_line = AddRow(QStringLiteral("Line"), "LabelLine");
    m_frames = AddRow(QStringLiteral("Frames"), "LabelFrames");
    m_ticks = AddRow(QStringLiteral("Ticks"), "LabelTicks");
    m_watchdog = AddRow(QStringLiteral("Watchdog"), "LabelWatchdog");
    m_errors = AddRow(QStringLiteral("Errors"), "LabelErrors");

    connect(&m_link, &ProjectorLink::ComNumberChanged, this, &ProjectorWindow::Refresh);
    connect(&m_link, &ProjectorLink::ConnectedChanged, this, &ProjectorWindow::Refresh);
    connect(&m_refresh, &QTimer::timeout, this, &ProjectorWindow::Refresh);
    m_refresh.start(kRefreshMs);
    Refresh();
}

void ProjectorWindow::AddListener(const NetListener &listener)
{
    // One name for the object names: "Ddp", "E131", "ArtNet".
    const QString name = listener.Settings().protocol == OutputProtocol::Ddp    ? QStringLiteral("Ddp")
                         : listener.Settings().protocol == OutputProtocol::E131 ? QStringLiteral("E131")
                                                                               : QStringLiteral("ArtNet");
    auto *group = new QGroupBox(listener.Describe(), this);
    group->setObjectName(QStringLiteral("Group") + name);
    // The window's light text: a style sheet of the group's own would
    // otherwise give its labels the style's dark default.
    group->setStyleSheet(QStringLiteral("QGroupBox { color: #c8c8d4; } QLabel { color: #cdcdd7; }"));
    auto *box = new QVBoxLayout(group);
    ListenerView view{&listener, new BeamView(group), new TraceView(listener.Stats(), group), nullptr, nullptr, nullptr};
    view.beam->setObjectName(QStringLiteral("Beam") + name);
    view.trace->setObjectName(QStringLiteral("Trace") + name);
    view.beam->setMinimumHeight(40);
    view.trace->setMinimumHeight(60);
    box->addWidget(view.beam);
    box->addWidget(view.trace, 1);
    auto *grid = new QGridLayout;
    grid->setColumnStretch(1, 1);
    box->addLayout(grid);
    auto row = [&](const QString &caption, const QString &objectName) {
        const int at = grid->rowCount();
        auto *label = new QLabel(caption + u':', group);
        label->setStyleSheet(QStringLiteral("color: #8a8a98;"));
        auto *value = new QLabel(group);
        value->setObjectName(objectName);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(label, at, 0);
        grid->addWidget(value, at, 1);
        return value;
    };
    view.state = row(QStringLiteral("Sender"), QStringLiteral("LabelState") + name);
    view.frames = row(QStringLiteral("Packets"), QStringLiteral("LabelPackets") + name);
    view.errors = row(QStringLiteral("Errors"), QStringLiteral("LabelErrors") + name);
    m_layout->addWidget(group, 1);
    m_listeners.push_back(view);
    connect(&listener, &NetListener::Received, this, &ProjectorWindow::Refresh);
    // Taller by the group, as far as the screen goes.
    int tall = height() + 220;
    if (const QScreen *screen = this->screen())
        tall = std::min(tall, screen->availableGeometry().height() - 40);
    resize(width(), tall);
    Refresh();
}

QLabel *ProjectorWindow::AddRow(const QString &caption, const char *objectName)
{
    const int row = m_grid->rowCount();
    auto *name = new QLabel(caption + u':', this);
    name->setStyleSheet(QStringLiteral("color: #8a8a98;"));
    auto *value = new QLabel(this);
    value->setObjectName(QString::fromLatin1(objectName));
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_grid->addWidget(name, row, 0);
    m_grid->addWidget(value, row, 1);
    return value;
}

void ProjectorWindow::SetText(QLabel *label, const QString &text, const char *color)
{
    if (label->text() != text)
        label->setText(text);
    const QString style = color ? QStringLiteral("color: %1;").arg(QLatin1String(color)) : QString();
    if (label->styleSheet() != style)
        label->setStyleSheet(style);
}

void ProjectorWindow::Refresh()
{
    const ProjectorStats &stats = m_link.Stats();
    const double now = m_link.NowMs();
    const QString com = m_link.ComNumber() > 0 ? QStringLiteral("COM%1").arg(m_link.ComNumber())
                                               : QStringLiteral("not among the ports");
    const QString title = QStringLiteral("Lumiplex projector \u2013 %1").arg(com);
    if (windowTitle() != title)
        setWindowTitle(title);
    SetText(m_port, QStringLiteral("%1 as %2").arg(m_link.PortPath(), com));
    SetText(m_state, m_link.Connected() ? QStringLiteral("connected") : QStringLiteral("waiting"),
            m_link.Connected() ? "#7fd88f" : "#e0c060");
    const LineSettings line = m_link.Line();
    const QString problems = LineProblems(line, m_link.ExpectedBaud());
    if (problems.isEmpty())
        SetText(m_line, DescribeLine(line));
    else
        SetText(m_line, QStringLiteral("%1 \u2014 %2").arg(DescribeLine(line), problems), "#ff9a40");
    const ProjectorStats::Intervals gaps = stats.FrameIntervals(now);
    QString frames = QStringLiteral("%1 per second").arg(stats.FramesPerSecond(now), 0, 'f', 0);
    if (gaps.count > 0)
        frames += QStringLiteral(" \u00b7 interval p50 %1 ms, p99 %2 ms").arg(gaps.p50, 0, 'f', 1).arg(gaps.p99, 0, 'f', 1);
    frames += QStringLiteral(" \u00b7 %1 in all").arg(stats.Frames());
    SetText(m_frames, frames);
    SetText(m_ticks, QStringLiteral("%1 per second \u00b7 %2 in all").arg(stats.TicksPerSecond(now), 0, 'f', 0).arg(stats.Ticks()));
    const bool silent = stats.Silent(now);
    SetText(m_watchdog, silent ? QStringLiteral("silent") : QStringLiteral("ticking"), silent ? "#ff6060" : "#7fd88f");
    SetText(m_errors, QStringLiteral("%1 bad bytes \u00b7 %2 malformed frames").arg(stats.BadBytes()).arg(stats.MalformedFrames()),
            stats.BadBytes() || stats.MalformedFrames() ? "#ff9a40" : nullptr);

    m_beam->SetState(stats.Trace().empty() ? nullptr : stats.Trace().back().data(), silent);
    if (stats.Frames() != m_shownFrames) {
        m_shownFrames = stats.Frames();
        m_trace->update();
    }

    for (ListenerView &view : m_listeners) {
        const NetListener &listener = *view.listener;
        const ProjectorStats &got = listener.Stats();
        const bool quiet = listener.Silent(now);
        SetText(view.state,
                listener.Packets() == 0 ? QStringLiteral("waiting")
                : quiet                 ? QStringLiteral("silent (a controller shows its own effect now)")
                                        : QStringLiteral("sending"),
                listener.Packets() == 0 ? "#e0c060" : quiet ? "#ff6060" : "#7fd88f");
        const ProjectorStats::Intervals netGaps = got.FrameIntervals(now);
        QString text = QStringLiteral("%1 in all · %2 frames, %3 per second")
                           .arg(listener.Packets())
                           .arg(got.Frames())
                           .arg(got.FramesPerSecond(now), 0, 'f', 0);
        if (netGaps.count > 0)
            text += QStringLiteral(" · interval p50 %1 ms, p99 %2 ms").arg(netGaps.p50, 0, 'f', 1).arg(netGaps.p99, 0, 'f', 1);
        SetText(view.frames, text);
        QString errors = QStringLiteral("%1 bad packets · %2 ignored").arg(listener.BadPackets()).arg(listener.IgnoredPackets());
        if (!listener.LastBad().isEmpty())
            errors += QStringLiteral(" · last bad: %1").arg(listener.LastBad());
        SetText(view.errors, errors, listener.BadPackets() ? "#ff9a40" : nullptr);
        view.beam->SetState(got.Trace().empty() ? nullptr : got.Trace().back().data(), quiet);
        if (got.Frames() != view.shownFrames) {
            view.shownFrames = got.Frames();
            view.trace->update();
        }
    }
}
