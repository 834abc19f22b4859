#include "NameEditDelegate.h"

#include <QLineEdit>
#include <QRegularExpressionValidator>

QWidget *NameEditDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                        const QModelIndex &index) const
{
    QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        static const QRegularExpression storable(QStringLiteral("[^;\\r\\n]*"));
        line->setValidator(new QRegularExpressionValidator(storable, line));
    }
    return editor;
}
