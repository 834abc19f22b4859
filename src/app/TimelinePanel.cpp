#include "TimelinePanel.h"

#include "editor/EditedLine.h"
#include "elements/Element.h"
#include "elements/ElementRowDelegate.h"
#include "history/HoldEditing.h"
#include "history/ListHistory.h"
#include "show/ShowEngine.h"
#include "show/TimelineView.h"
#include "sound/MusicWaveView.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include <algorithm>

TimelinePanel::TimelinePanel(const Widgets &widgets, ElementList &elements, EditedLine &line, ShowEngine &show,
                             ListHistory &history, HoldEditing &holds)
    : m_ui(widgets), m_elements(elements), m_line(line), m_show(show)
{
    TimelineView *view = m_ui.view;
    view->SetRows(m_ui.list, &m_elements);
    view->SetTimingSource([this] { return Timing(); });

    // Rows that come, go or move lay the rows out again; every step of the
    // history may have changed holds (and lines, which a paint shows).
    QAbstractItemModel *model = m_ui.list->model();
    connect(model, &QAbstractItemModel::rowsInserted, view, [view] { view->RowsChanged(); });
    connect(model, &QAbstractItemModel::rowsRemoved, view, [view] { view->RowsChanged(); });
    connect(model, &QAbstractItemModel::rowsMoved, view, [view] { view->RowsChanged(); });
    connect(model, &QAbstractItemModel::modelReset, view, [view] { view->RowsChanged(); });
    connect(model, &QAbstractItemModel::layoutChanged, view, [view] { view->RowsChanged(); });
    connect(&history.Stack(), &QUndoStack::indexChanged, view, [view] { view->HoldsChanged(); });
    connect(m_ui.fps, &QLineEdit::textChanged, view, [view] { view->TimingChanged(); });
    connect(m_ui.repeat, &QAbstractButton::toggled, view, [view] { view->TimingChanged(); });
    connect(view, &TimelineView::LaidOut, this, [this] {
        ShowLength();
        FollowInMusic();
    });
    connect(view, &TimelineView::ViewChanged, this, &TimelinePanel::FollowInMusic);

    // The current row, both ways.
    connect(m_ui.list, &QListWidget::currentRowChanged, view, &TimelineView::SetCurrentRow);
    // A click on the row that is current already still brings it into view.
    connect(m_ui.list, &QListWidget::itemClicked, view,
            [this](QListWidgetItem *item) { m_ui.view->SetCurrentRow(m_ui.list->row(item)); });
    connect(view, &TimelineView::RowClicked, this, [this](int row) {
        QListWidgetItem *item = m_ui.list->item(row);
        if (!item)
            return;
        m_ui.list->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
        m_ui.list->scrollToItem(item);
        // The current row may have been current already while a show had
        // the strip elsewhere: the strip edits the row clicked.
        m_line.PointAt(m_elements.Find(item));
    });

    // Holds dragged: shown as they change, one step when the drag ends.
    connect(view, &TimelineView::HoldChanging, this, [this, &holds](int row) {
        if (QListWidgetItem *item = m_ui.list->item(row))
            m_ui.list->viewport()->update(m_ui.list->visualItemRect(item));
        holds.Refresh();
    });
    connect(view, &TimelineView::HoldDragged, this,
            [&history](int row, int before, int) { history.HoldDragged(row, before); });

    connect(view, &TimelineView::PlayFrom, this, [this](int row, int pass) { m_show.StartFrom(row, pass); });

    // During a show: the playhead, and the row being played in the list.
    m_playhead.setInterval(30);
    connect(&m_playhead, &QTimer::timeout, this, [this] { m_ui.view->SetPlayhead(m_show.PlanUs()); });
    connect(&m_show, &ShowEngine::Started, this, [this] {
        m_ui.view->SetPlayhead(m_show.PlanUs());
        m_playhead.start();
    });
    connect(&m_show, &ShowEngine::Stopped, this, [this] {
        m_playhead.stop();
        m_ui.view->SetPlayhead(-1);
        m_ui.rows->SetPlayingRow(-1);
    });
    connect(&m_show, &ShowEngine::RowPlayed, this, [this](int row) { m_ui.rows->SetPlayingRow(row); });
    ShowLength();
}

void TimelinePanel::SetSongSettings(std::function<SongRequest()> settings)
{
    m_songSettings = std::move(settings);
    SongSettingsChanged();
}

void TimelinePanel::SongSettingsChanged()
{
    m_ui.view->TimingChanged();
}

void TimelinePanel::LineChanged()
{
    m_ui.view->update();
}

void TimelinePanel::PlayFromCurrentRow()
{
    m_show.StartFrom(std::max(m_ui.list->currentRow(), 0));
}

ShowTiming TimelinePanel::Timing() const
{
    ShowTiming timing;
    const SongRequest song = m_songSettings ? m_songSettings() : SongRequest();
    bool ok = false;
    const int fps = m_ui.fps->text().toInt(&ok, 10);
    timing.fps = ok && fps > 0 ? fps : 0;
    timing.schedule = ScheduleFor(song, std::max(timing.fps, 1));
    timing.song = song.kind == SongRequest::Kind::Song;
    timing.songUs = song.songUs;
    timing.startUs = song.startUs;
    timing.beatsUs = song.beatsUs;
    std::sort(timing.beatsUs.begin(), timing.beatsUs.end());
    timing.division = song.division;
    timing.repeat = m_ui.repeat->isChecked();
    return timing;
}

void TimelinePanel::ShowLength()
{
    m_ui.length->setText(ShowLengthText(m_ui.view->Plan(), m_ui.view->Timing()));
}

void TimelinePanel::FollowInMusic()
{
    // Along a song, the music view shows what the timeline does, so the
    // blocks stand under their part of the waveform.
    if (m_ui.music && m_ui.view->Timing().song)
        m_ui.music->SetRange(m_ui.view->FromUs(), m_ui.view->ToUs());
}
