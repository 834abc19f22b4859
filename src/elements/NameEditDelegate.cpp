#include "NameEditDelegate.h"

#include "LaserListFile.h"

#include <QLineEdit>
#include <QRegularExpressionValidator>

QWidget *NameEditDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                        const QModelIndex &index) const
{
    QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        static const QRegularExpression storable(QStringLiteral("[^;\\r\\n]*"));
        line->setValidator(new QRegularExpressionValidator(storable, line));
        // The list file's reader takes no longer name.
        line->setMaxLength(kMaxNameLength);
    }
    return editor;
}

void NameEditDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    const QString before = index.data(Qt::EditRole).toString();
    QStyledItemDelegate::setModelData(editor, model, index);
    const QString after = index.data(Qt::EditRole).toString();
    if (before != after)
        emit Renamed(index.row(), before, after);
}
