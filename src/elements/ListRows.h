#pragma once

#include "Element.h"

#include <QObject>
#include <QString>

#include <vector>

class QListWidget;

// The rows of the list as a show reads them: in the order the list shows
// them, each with its element (its line and hold) and its name. The list's
// items stay the store; this finds each row's element once after the rows
// came, went or moved, so that a show step, a hold's change or laying out
// 100,000 rows costs no look-up per row.
class ListRows : public QObject
{
    Q_OBJECT
public:
    ListRows(const QListWidget &list, const ElementList &elements);

    const QListWidget &List() const { return m_list; }
    int Count() const;
    // The row's element; null for a row outside the list or without one.
    Element *At(int row) const;
    int Row(const Element *element) const;
    QString Name(int row) const;
    // The element of this item, or null.
    Element *Of(const QListWidgetItem *item) const { return m_elements.Find(item); }
    // Every row's hold, top to bottom (1 for a row without an element).
    std::vector<int> Holds() const;

signals:
    // Rows came, went or moved.
    void RowsChanged();

private:
    void Refresh() const;

    const QListWidget &m_list;
    const ElementList &m_elements;
    mutable std::vector<Element *> m_rows;
    mutable bool m_stale = true;
};
