#include "ListButtons.h"

#include "editor/EditedLine.h"
#include "ListHistory.h"
#include "show/ShowDocument.h"
#include "elements/ListStatus.h"

#include <QListWidget>
#include <QStatusBar>

#include <algorithm>

std::vector<int> SelectedRows(const QListWidget &list)
{
    // From the selection's ranges: asking each of 100,000 items its row
    // would cost far more.
    std::vector<int> rows;
    const QItemSelection selection = list.selectionModel()->selection();
    for (const QItemSelectionRange &range : selection)
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.push_back(row);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

ListButtons::ListButtons(QListWidget *list, ElementList &elements, EditedLine &line, ListHistory &history,
                         QStatusBar *statusBar)
    : m_list(list), m_elements(elements), m_line(line), m_history(history),
      m_statusBar(statusBar)
{
}

int ListButtons::NameCounter() const
{
    return m_history.NameCounter();
}

void ListButtons::SetSorted(bool sorted)
{
    m_list->setSortingEnabled(sorted);
}

void ListButtons::New()
{
    if (m_newCount <= 0) {
        // Nothing made: the highlight and the strip go to the last row.
        const int last = m_list->count() - 1;
        m_history.Highlight(last >= 0 ? RowFocus{{last}, last} : RowFocus());
        m_statusBar->showMessage(StatusAdded(0));
        return;
    }
    int counter = m_history.NameCounter();
    std::vector<std::unique_ptr<Element>> made;
    made.reserve(static_cast<std::size_t>(m_newCount));
    for (int i = 0; i < m_newCount; ++i) {
        auto element = CreateElement();
        element->item->setText(ListHistory::DefaultName(counter++));
        element->item->setFlags(Qt::ItemFlags(kEditableItemFlags));
        made.push_back(std::move(element));
    }
    // Only the element made last is highlighted, and the strip edits it.
    const int current = m_newCount - 1;
    m_history.AddRows(QStringLiteral("New"), std::move(made), m_list->count(), current, counter, true);
    m_statusBar->showMessage(StatusAdded(m_newCount));
}

void ListButtons::Append(const QString &text, const std::vector<LinePattern> &lines)
{
    if (lines.empty())
        return;
    int counter = m_history.NameCounter();
    std::vector<std::unique_ptr<Element>> made;
    made.reserve(lines.size());
    for (const LinePattern &line : lines) {
        auto element = CreateElement();
        *element->pattern = line;
        element->item->setText(ListHistory::DefaultName(counter++));
        element->item->setFlags(Qt::ItemFlags(kEditableItemFlags));
        made.push_back(std::move(element));
    }
    const int current = static_cast<int>(made.size()) - 1;
    m_history.AddRows(text, std::move(made), m_list->count(), current, counter);
}

void ListButtons::Delete()
{
    std::vector<int> rows = SelectedRows(*m_list);
    const qsizetype removed = static_cast<qsizetype>(rows.size());
    m_history.RemoveRows(QStringLiteral("Delete"), std::move(rows), m_history.NameCounter());
    m_statusBar->showMessage(StatusDeleted(removed));
    // No row is current, so that a click on any row points the strip at it.
    m_list->setCurrentRow(-1);
    m_line.PointAt(nullptr);
}

void ListButtons::ClearList(QUndoCommand *also)
{
    const int cleared = m_list->count();
    std::vector<int> rows(static_cast<std::size_t>(cleared));
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = static_cast<int>(i);
    const QString text = QStringLiteral("Clear list");
    if (also) {
        m_history.BeginStep(text);
        m_history.RemoveRows(text, std::move(rows), 0);
        m_history.Do(also);
        m_history.EndStep();
    } else {
        m_history.RemoveRows(text, std::move(rows), 0);
    }
    m_line.PointAt(nullptr);
    m_statusBar->showMessage(StatusCleared(cleared));
}

void ListButtons::RowChanged(int row)
{
    QListWidgetItem *item = m_list->item(row);
    if (Element *element = m_elements.Find(item)) {
        m_line.PointAt(element);
        // The list makes its first row current without highlighting it when
        // it takes the focus; the highlight must show what the strip edits.
        if (!item->isSelected())
            item->setSelected(true);
    }
}

void ListButtons::CountChanged(const QString &value)
{
    bool ok = false;
    const int count = value.toInt(&ok, 10);
    if (ok)
        m_newCount = count;
}

void ListButtons::Replace(ElementList &&loaded, bool saved, int nameCounter)
{
    m_line.PointAt(nullptr);
    m_history.Document().ForgetAllRows();
    m_list->clear();
    m_elements = std::move(loaded);
    for (std::size_t i = 0; i < m_elements.Size(); ++i)
        m_list->insertItem(m_list->count(), m_elements.At(i)->item);
    m_list->setCurrentRow(-1);
    // What was there before cannot come back: the question before the load
    // guarded it.
    m_history.Restart(saved, nameCounter);
}
