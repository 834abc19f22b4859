#include "BlackoutKey.h"

#include <QAbstractButton>

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QMenuBar>

BlackoutKey::BlackoutKey(QWidget *window, QAbstractButton *blackout)
    : QObject(window), m_window(window), m_blackout(blackout)
{
    qApp->installEventFilter(this);
}

// An editor an item view opened in place (a row's name), which still gets its
// Esc to cancel the edit.
static bool InItemEditor(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (const auto *view = qobject_cast<const QAbstractItemView *>(w))
            return widget != view && widget != view->viewport() && view->viewport()->isAncestorOf(widget);
    }
    return false;
}

bool BlackoutKey::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent *>(event)->key() != Qt::Key_Escape
        || !watched->isWidgetType())
        return false;
    auto *target = static_cast<QWidget *>(watched);
    if (target->window() != m_window || QApplication::activePopupWidget() || QApplication::activeModalWidget())
        return false;
    if (m_blackout)
        m_blackout->click();
    // The menu bar still gets its Esc, to give the keyboard back; a row's name
    // editor, which a second click on the row opens unasked in the middle of a
    // show, gets it too and leaves the name as it was.
    return !qobject_cast<QMenuBar *>(target) && !InItemEditor(target);
}
