#pragma once

#include "NameEditDelegate.h"

class ElementList;
class QListWidget;

// Paints each row of the element list as its name with a miniature of its
// line below: one pixel per cell, lit cells red. Painted straight from the
// element's pattern, so nothing is kept per row and only visible rows cost.
class ElementRowDelegate : public NameEditDelegate
{
public:
    // Height of the miniature and the gap above it.
    static constexpr int kMiniatureHeight = 3;
    static constexpr int kMiniatureGap = 1;

    ElementRowDelegate(QListWidget *list, const ElementList *elements);

    // Where a row with this rectangle shows its miniature: under the name's
    // first letter, cell c at x + c.
    QRect MiniatureRect(const QRect &row) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;
    // A name cut off by the list's width shows whole in the row's tool tip.
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;
    bool NameIsCut(const QStyleOptionViewItem &option, const QModelIndex &index) const;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    QListWidget *m_list;
    const ElementList *m_elements;
};
