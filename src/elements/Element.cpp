#include "Element.h"

#include <QListWidgetItem>

#include <algorithm>
#include <unordered_set>

std::unique_ptr<Element> CreateElement()
{
    auto element = std::make_unique<Element>();
    element->pattern = std::make_unique<LinePattern>();
    element->pattern->fill(0);
    element->item = new QListWidgetItem();
    return element;
}

Element *ElementList::Append(std::unique_ptr<Element> element)
{
    Element *raw = element.get();
    // The first element of an item wins a lookup, as a first-to-last walk would.
    m_byItem.emplace(raw->item, raw);
    m_elements.push_back(std::move(element));
    return raw;
}

Element *ElementList::Find(const QListWidgetItem *item) const
{
    if (!item)
        return nullptr;
    auto it = m_byItem.find(item);
    return it == m_byItem.end() ? nullptr : it->second;
}

std::size_t ElementList::RemoveItems(const std::vector<QListWidgetItem *> &items)
{
    if (items.empty())
        return 0;
    std::unordered_set<const QListWidgetItem *> doomed(items.begin(), items.end());
    const std::size_t before = m_elements.size();
    m_elements.erase(std::remove_if(m_elements.begin(), m_elements.end(),
                                    [&](const std::unique_ptr<Element> &e) { return doomed.count(e->item) != 0; }),
                     m_elements.end());
    for (const QListWidgetItem *item : doomed)
        m_byItem.erase(item);
    return before - m_elements.size();
}

void ElementList::Clear()
{
    m_byItem.clear();
    m_elements.clear();
}

void ElementList::Reserve(std::size_t n)
{
    m_elements.reserve(n);
    m_byItem.reserve(n);
}

void ElementList::Truncate(std::size_t size)
{
    for (std::size_t i = size; i < m_elements.size(); ++i)
        m_byItem.erase(m_elements[i]->item);
    if (size < m_elements.size())
        m_elements.erase(m_elements.begin() + static_cast<std::ptrdiff_t>(size), m_elements.end());
}
