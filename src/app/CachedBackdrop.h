#pragma once

#include <QObject>
#include <QPixmap>

class QWidget;

// A widget that its parents show through, such as a label on a group box,
// costs a repaint of the parents behind it at every change (a group box
// repaints its whole frame and title). This paints what lies behind the
// widget from a copy instead, taken once and again only when the widget or
// a parent changes size, place, palette, style or state; the widget becomes
// opaque to Qt, so a change repaints the widget alone. It looks the same.
class CachedBackdrop : public QObject
{
public:
    // Lives as long as the widget (it is the widget's child).
    explicit CachedBackdrop(QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void WatchParents();
    void Capture();

    QWidget *m_widget;
    QPixmap m_backdrop;
};
