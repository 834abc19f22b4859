/*
 * Blocks in a modal box until the user closes it.
 */
#include "Messages.h"

#include <QMessageBox>

void ShowInformation(QWidget *window, const QString &title, const QString &text)
{
    QMessageBox::information(window, title, text, QMessageBox::Ok, QMessageBox::NoButton);
}
