/*
 * Keeps elements in creation order in a vector, with a hash map beside it that leads from a list
 * item to its element. Whatever adds or removes elements has to change both. The map holds plain
 * pointers into the heap objects the vector owns, so they stay good when the vector grows or
 * closes up its gaps.
 */
#include "Element.h"

#include <QListWidgetItem>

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
    // Read before the move below empties `element`, which must not be null.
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

std::vector<std::unique_ptr<Element>> ElementList::Take(const std::vector<QListWidgetItem *> &items)
{
    std::vector<std::unique_ptr<Element>> taken(items.size());
    if (items.empty())
        return taken;
    std::unordered_map<const QListWidgetItem *, std::size_t> wanted;
    wanted.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i)
        wanted.emplace(items[i], i);
    // One pass over the list, however many are taken.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < m_elements.size(); ++i) {
        auto it = wanted.find(m_elements[i]->item);
        // An empty slot in `taken` means this item's element has not been met yet.
        if (it != wanted.end() && !taken[it->second]) {
            m_byItem.erase(m_elements[i]->item);
            taken[it->second] = std::move(m_elements[i]);
        } else {
            // Kept elements slide down over the gaps: taking the second of four moves the last two
            // to places 1 and 2, and `kept` ends at 3.
            if (kept != i)
                m_elements[kept] = std::move(m_elements[i]);
            ++kept;
        }
    }
    // The slots from `kept` on are null by now, so this destroys no element.
    m_elements.resize(kept);
    return taken;
}

std::vector<std::unique_ptr<Element>> ElementList::TakeAll()
{
    m_byItem.clear();
    std::vector<std::unique_ptr<Element>> all;
    all.swap(m_elements);
    return all;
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
    // The index entries go first, since their keys are read from the elements about to be
    // destroyed.
    for (std::size_t i = size; i < m_elements.size(); ++i)
        m_byItem.erase(m_elements[i]->item);
    if (size < m_elements.size())
        m_elements.erase(m_elements.begin() + static_cast<std::ptrdiff_t>(size), m_elements.end());
}
