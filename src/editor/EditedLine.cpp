#include "EditedLine.h"

#include "DrawScene.h"
#include "elements/Element.h"

#include <QListWidget>

EditedLine::EditedLine(DrawScene *scene, QListWidget *list, const ElementList &elements)
    : m_scene(scene), m_list(list), m_elements(elements)
{
}

void EditedLine::PointAt(Element *element)
{
    // The scene first: a stroke it finishes on the way is reported while
    // Current() is still the element it was drawn on.
    m_scene->SetPattern(element ? element->pattern.get() : nullptr);
    m_element = element;
}

void EditedLine::FinishStroke()
{
    m_scene->FinishStroke();
}

void EditedLine::PointAtCurrentRow()
{
    PointAt(m_elements.Find(m_list->currentItem()));
}

void EditedLine::RepaintRow() const
{
    if (m_element)
        m_list->viewport()->update(m_list->visualItemRect(m_element->item));
}
