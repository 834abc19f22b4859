#pragma once

class QString;
class QWidget;

// The one form of message the program shows: an information box on the
// window with the title, the text and an OK button.
void ShowInformation(QWidget *window, const QString &title, const QString &text);
