#pragma once

#include <QStyledItemDelegate>

#include <functional>

// In-place editor for element names: refuses ";", CR and LF, which the laser
// list file cannot hold inside a name.
class NameEditDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

    // Told of every name the editor changes: the row, the name before and after.
    void SetRenameListener(std::function<void(int, const QString &, const QString &)> listener)
    {
        m_renamed = std::move(listener);
    }

private:
    std::function<void(int, const QString &, const QString &)> m_renamed;
};
