#include "TimelinePanel.h"

#include "editor/EditedLine.h"
#include "elements/Element.h"
#include "history/HoldEditing.h"
#include "history/ListHistory.h"
#include "show/ShowEngine.h"
#include "show/ShowTiming.h"
#include "show/TimelineView.h"
#include "sound/MusicWaveView.h"

#include <QLabel>
#include <QListWidget>

#include <algorithm>

TimelinePanel::TimelinePanel(const Widgets &widgets, ShowDocument &document, ElementList &elements,
                             EditedLine &line, ShowEngine &show, ListHistory &history, HoldEditing &holds)
    : m_ui(widgets), m_elements(elements), m_line(line), m_show(show)
{
    TimelineView *view = m_ui.view;
    view->SetRows(m_ui.list, &m_elements);
    // The rows, their holds and the timing, as the document has them.
    view->SetDocument(document);
    // A line's cells show in its block: every step may have changed one.
    connect(&history.Stack(), &QUndoStack::indexChanged, view, qOverload<>(&QWidget::update));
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
    connect(view, &TimelineView::LoopPart, &m_show, &ShowEngine::LoopRows);

    // During a show: the playhead.
    m_playhead.setInterval(30);
    connect(&m_playhead, &QTimer::timeout, this, [this] { m_ui.view->SetPlayhead(m_show.PlanUs()); });
    connect(&m_show, &ShowEngine::Started, this, [this] {
        m_ui.view->SetPlayhead(m_show.PlanUs());
        m_playhead.start();
    });
    connect(&m_show, &ShowEngine::Stopped, this, [this] {
        m_playhead.stop();
        m_ui.view->SetPlayhead(-1);
    });
    ShowLength();
}

void TimelinePanel::PlayFromCurrentRow()
{
    m_show.StartFrom(std::max(m_ui.list->currentRow(), 0));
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
