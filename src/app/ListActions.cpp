#include "ListActions.h"

#include "EditedLine.h"
#include "UnsavedChanges.h"
#include "elements/ListStatus.h"

#include <QListWidget>
#include <QStatusBar>

#include <algorithm>

ListActions::ListActions(QListWidget *list, ElementList &elements, EditedLine &line, UnsavedChanges &unsaved,
                         QStatusBar *statusBar)
    : m_list(list), m_elements(elements), m_line(line), m_unsaved(unsaved), m_statusBar(statusBar)
{
}

void ListActions::SetSorted(bool sorted)
{
    m_list->setSortingEnabled(sorted);
}

void ListActions::New()
{
    for (int i = 0; i < m_newCount; ++i) {
        Element *element = m_elements.Append(CreateElement());
        element->item->setText(QStringLiteral("Element") + QString::number(m_nameCounter));
        ++m_nameCounter;
        m_list->insertItem(m_list->count(), element->item);
        element->item->setFlags(Qt::ItemFlags(kEditableItemFlags));
    }
    if (m_newCount > 0)
        m_unsaved.MarkChanged();
    m_statusBar->showMessage(StatusAdded(std::max(m_newCount, 0)));
    // The highlight shows what the strip edits: the last element made.
    Element *last = m_elements.Last();
    m_line.PointAt(last);
    if (last)
        m_list->setCurrentItem(last->item);
}

void ListActions::Delete()
{
    const QList<QListWidgetItem *> selected = m_list->selectedItems();
    // No pattern may be pointed at while it is freed; and the row changes that
    // deleting items sets off must only find elements that stay.
    m_line.PointAt(nullptr);
    const std::size_t removed = m_elements.RemoveItems(std::vector<QListWidgetItem *>(selected.begin(), selected.end()));
    if (removed > 0)
        m_unsaved.MarkChanged();
    m_statusBar->showMessage(StatusDeleted(static_cast<qsizetype>(removed)));
    // Bottom row first: each removal then moves no rows below it.
    std::vector<std::pair<int, QListWidgetItem *>> rows;
    rows.reserve(static_cast<std::size_t>(selected.size()));
    for (QListWidgetItem *item : selected)
        rows.emplace_back(m_list->row(item), item);
    std::sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    for (const auto &row : rows) {
        m_list->removeItemWidget(row.second);
        delete row.second;
    }
    // Qt made a neighbour current; no row is, so that a click on any row
    // points the strip at it.
    m_list->setCurrentRow(-1);
    m_line.PointAt(nullptr);
}

bool ListActions::ClearList()
{
    if (!m_unsaved.MayDiscard())
        return false;
    m_line.PointAt(nullptr);
    const int cleared = m_list->count();
    if (cleared > 0)
        m_unsaved.MarkChanged();
    m_list->clear();
    m_elements.Clear();
    m_nameCounter = 0;
    m_statusBar->showMessage(StatusCleared(cleared));
    return true;
}

void ListActions::RowChanged(int row)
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

void ListActions::CountChanged(const QString &value)
{
    bool ok = false;
    const int count = value.toInt(&ok, 10);
    if (ok)
        m_newCount = count;
}

void ListActions::Replace(ElementList &&loaded)
{
    m_line.PointAt(nullptr);
    m_list->clear();
    m_elements = std::move(loaded);
    for (std::size_t i = 0; i < m_elements.Size(); ++i)
        m_list->insertItem(m_list->count(), m_elements.At(i)->item);
    m_list->setCurrentRow(-1);
}
