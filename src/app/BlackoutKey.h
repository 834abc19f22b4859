#pragma once

#include <QObject>

#include <functional>

class QWidget;

// Esc darkens the projector from wherever the keyboard is in the window: a
// field, a box, the list, a button, the strip, the menu bar after a menu was
// closed (which keeps the keyboard then). One filter on the application sees
// every key first, whatever widget would get it. What is open takes its own
// Esc first: a popup (a menu, a box's list), a dialog, a row's name being
// edited.
class BlackoutKey : public QObject
{
public:
    BlackoutKey(QWidget *window, std::function<void()> blackout);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_window;
    std::function<void()> m_blackout;
};
