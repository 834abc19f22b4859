#include "ListRows.h"

#include <QListWidget>

ListRows::ListRows(const QListWidget &list, const ElementList &elements) : m_list(list), m_elements(elements)
{
    QAbstractItemModel *model = m_list.model();
    auto changed = [this] {
        m_stale = true;
        emit RowsChanged();
    };
    connect(model, &QAbstractItemModel::rowsInserted, this, changed);
    connect(model, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(model, &QAbstractItemModel::rowsMoved, this, changed);
    connect(model, &QAbstractItemModel::modelReset, this, changed);
    connect(model, &QAbstractItemModel::layoutChanged, this, changed);
}

void ListRows::Refresh() const
{
    if (!m_stale)
        return;
    m_stale = false;
    const int rows = m_list.count();
    m_rows.resize(static_cast<std::size_t>(rows));
    for (int row = 0; row < rows; ++row)
        m_rows[static_cast<std::size_t>(row)] = m_elements.Find(m_list.item(row));
}

int ListRows::Count() const
{
    return m_list.count();
}

Element *ListRows::At(int row) const
{
    Refresh();
    return row >= 0 && row < static_cast<int>(m_rows.size()) ? m_rows[static_cast<std::size_t>(row)] : nullptr;
}

int ListRows::Row(const Element *element) const
{
    return element && element->item ? m_list.row(element->item) : -1;
}

QString ListRows::Name(int row) const
{
    const QListWidgetItem *item = m_list.item(row);
    return item ? item->text() : QString();
}

std::vector<int> ListRows::Holds() const
{
    Refresh();
    std::vector<int> holds(m_rows.size(), 1);
    for (std::size_t row = 0; row < holds.size(); ++row)
        if (m_rows[row])
            holds[row] = m_rows[row]->hold;
    return holds;
}
