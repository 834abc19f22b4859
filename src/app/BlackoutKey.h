#pragma once

#include <QObject>

#include <QPointer>

class QAbstractButton;
class QWidget;

// Esc darkens the projector from wherever the keyboard is in the window: a
// field, a box, the list, a button, the strip, the menu bar after a menu was
// closed (which keeps the keyboard then). One filter on the application sees
// every key first, whatever widget would get it. What is open takes its own
// Esc first: a popup (a menu, a box's list), a dialog. A row's name being
// edited is no excuse: Esc darkens and cancels the edit.
class BlackoutKey : public QObject
{
public:
    // Esc clicks `blackout`.
    BlackoutKey(QWidget *window, QAbstractButton *blackout);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_window;
    QPointer<QAbstractButton> m_blackout;
};
