#pragma once

#include <QStyledItemDelegate>

// In-place editor for element names: refuses ";", CR and LF, which the laser
// list file cannot hold inside a name.
class NameEditDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

signals:
    // The editor changed a name: the row, the name before and after.
    void Renamed(int row, const QString &before, const QString &after) const;
};
