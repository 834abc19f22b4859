#include "ShowPlayer.h"

#include "editor/EditedLine.h"
#include "base/MessageBox.h"
#include "ProjectorConnection.h"
#include "elements/Element.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include <chrono>

static std::int64_t SteadyNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch()).count();
}

ShowPlayer::ShowPlayer(const Widgets &widgets, const ElementList &elements, EditedLine &line,
                       ProjectorConnection &projector)
    : m_ui(widgets), m_elements(elements), m_line(line), m_projector(projector)
{
    // Frames must be paced to the millisecond, not within the coarse 5 %.
    // Each step arms the next for its own due time (see ShowSchedule).
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setSingleShot(true);
}

void ShowPlayer::Stop()
{
    m_ui.showButton->setText(QStringLiteral("Show List"));
    m_timer.stop();
    // A stopped beam must stop now, not once the queue has drained.
    m_projector.DiscardQueued();
    m_line.PointAtCurrentRow();
    // "Current:" names what the strip edits again, as the show leaves it.
    const Element *element = m_line.Current();
    m_ui.current->setText(element ? element->item->text() : QStringLiteral("none"));
}

void ShowPlayer::Blackout()
{
    if (IsRunning())
        Stop();
    else
        m_projector.DiscardQueued();
    m_projector.SendLineFrame(LinePattern{});
    m_ui.current->setText(QStringLiteral("none"));
}

void ShowPlayer::StartOrStop()
{
    if (IsRunning()) {
        Stop();
        return;
    }
    m_index = 0;
    bool ok = false;
    const int fps = m_ui.fps->text().toInt(&ok, 10);
    // 0 and below give no interval a timer could run at.
    if (!ok || fps <= 0) {
        ShowInformation(m_ui.window, QStringLiteral("info"), QStringLiteral("Please set a number to FPS field!"));
        return;
    }
    m_schedule.Start(SteadyNow(), fps);
    m_timer.start(m_schedule.FirstDelay());
    m_ui.showButton->setText(QStringLiteral("STOP!"));
    NoteCapacity();
}

void ShowPlayer::Step()
{
    // The next step is armed before this one plays: the show runs exactly
    // while the timer is armed, also for whatever this step looks at.
    m_timer.start(m_schedule.NextDelay(SteadyNow()));
    const int rows = m_ui.list->count();
    if (m_index >= rows) {
        m_index = 0;
        if (!m_ui.repeat->isChecked()) {
            Stop();
            return;
        }
    }
    if (PlayRow(m_ui.list, m_elements, m_projector, m_ui.current, m_line, m_index))
        ++m_index;
}

bool PlayRow(QListWidget *list, const ElementList &elements, ProjectorConnection &projector, QLabel *current,
             EditedLine &line, int row)
{
    QListWidgetItem *item = list->item(row);
    Element *element = elements.Find(item);
    if (!element)
        return false;
    projector.SendLineFrame(*element->pattern);
    current->setText(item->text());
    line.PointAt(element);
    return true;
}

void ShowPlayer::NoteCapacity()
{
    if (IsRunning())
        m_projector.NoteCapacity(m_schedule.PacedFps());
}

void ShowPlayer::TestSelected()
{
    if (!m_projector.IsOpen()) {
        ShowInformation(m_ui.window, QStringLiteral("ERROR"), QStringLiteral("The com port is not connected!"));
        return;
    }
    QListWidgetItem *item = m_ui.list->currentItem();
    Element *element = m_elements.Find(item);
    if (!element) {
        ShowInformation(m_ui.window, QStringLiteral("ERROR"), QStringLiteral("None selected!"));
        return;
    }
    m_projector.SendLineFrame(*element->pattern);
    m_ui.current->setText(item->text());
}
