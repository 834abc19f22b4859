#pragma once

#include <QStyledItemDelegate>

// In-place editor for element names: refuses ";", CR and LF, which the laser
// list file cannot hold inside a name.
class NameEditDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
};
