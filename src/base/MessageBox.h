#pragma once

#include <QMessageBox>

// The one form of message the program shows: an information box on the
// window with the title, the text and an OK button.
inline void ShowInformation(QWidget *window, const QString &title, const QString &text)
{
    QMessageBox::information(window, title, text, QMessageBox::Ok, QMessageBox::NoButton);
}
