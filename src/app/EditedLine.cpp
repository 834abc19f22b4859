#include "EditedLine.h"

#include "editor/DrawScene.h"
#include "elements/Element.h"

#include <QListWidget>

EditedLine::EditedLine(DrawScene *scene, QListWidget *list, const ElementList &elements)
    : m_scene(scene), m_list(list), m_elements(elements)
{
}

void EditedLine::PointAt(Element *element)
{
    m_element = element;
    m_scene->SetPattern(element ? element->pattern.get() : nullptr);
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
