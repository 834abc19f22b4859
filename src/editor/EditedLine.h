#pragma once

class DrawScene;
class ElementList;
class QListWidget;
struct Element;

// Which element's line the strip edits. Everything that points the strip
// somewhere goes through here, so the row whose line changes can be found.
class EditedLine
{
public:
    EditedLine(DrawScene *scene, QListWidget *list, const ElementList &elements);

    // The strip edits this element's line, or none.
    void PointAt(Element *element);
    // Back to the highlighted row's line, or none, as after a show.
    void PointAtCurrentRow();
    Element *Current() const { return m_element; }
    // Ends a stroke in progress on the strip, so that it is a step of its own.
    void FinishStroke();
    // Repaints the row of the element being edited, whose line has changed.
    void RepaintRow() const;

private:
    DrawScene *m_scene;
    QListWidget *m_list;
    const ElementList &m_elements;
    Element *m_element = nullptr;
};
