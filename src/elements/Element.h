#pragma once

#include "base/LinePattern.h"

#include <cstddef>
#include <memory>
#include <unordered_map>
#include <vector>

class QListWidgetItem;

// Item flags of rows made by "New" and "Load list": selectable, editable,
// user-checkable, enabled. Image rows keep a new item's default flags.
constexpr int kEditableItemFlags = 51;

// How many steps of a show a row may stay.
constexpr int kMaxHold = 9999;

// A line and the list row that names it. The pattern lives on the heap and
// never moves while the element exists: the scene and the show keep pointers.
struct Element
{
    std::unique_ptr<LinePattern> pattern;
    QListWidgetItem *item = nullptr;   // owned by the list widget once inserted
    // Steps of a show the row stays (1 to kMaxHold); its frame goes out at the first.
    int hold = 1;
};

// Makes an element with every cell dark and a fresh item (no widget, type 0).
std::unique_ptr<Element> CreateElement();

// The elements in order of creation. Rows are matched to elements by item
// identity only; the index keeps that lookup constant-time for large lists.
class ElementList
{
public:
    Element *Append(std::unique_ptr<Element> element);
    Element *Find(const QListWidgetItem *item) const;
    // Takes the elements of these items out of the list, in the order of
    // `items`, without releasing them (an item without an element gives null).
    std::vector<std::unique_ptr<Element>> Take(const std::vector<QListWidgetItem *> &items);
    // Takes every element out, in order.
    std::vector<std::unique_ptr<Element>> TakeAll();
    void Clear();
    // Releases the elements from `size` on.
    void Truncate(std::size_t size);

    std::size_t Size() const { return m_elements.size(); }
    Element *At(std::size_t i) const { return m_elements[i].get(); }
    void Reserve(std::size_t n);

private:
    std::vector<std::unique_ptr<Element>> m_elements;
    std::unordered_map<const QListWidgetItem *, Element *> m_byItem;
};
