#pragma once

#include <QObject>

#include <functional>

class QWidget;

// Knows whether the list holds work that no file has, and asks before such
// work is thrown away: by the actions that replace the list and by closing
// the window, whichever way it is closed.
class UnsavedChanges : public QObject
{
public:
    // `save` runs "Save list" and tells whether a file was written;
    // `listEmpty` tells whether there is any work at all to lose.
    UnsavedChanges(QWidget *window, std::function<bool()> save, std::function<bool()> listEmpty);

    enum class Event { Changed, Saved, Discarded };
    // Told of every change, of the list matching a file again, and of the
    // user throwing the unsaved work away.
    void SetListener(std::function<void(Event)> listener) { m_listener = std::move(listener); }

    void MarkChanged()
    {
        m_modified = true;
        Tell(Event::Changed);
    }
    void MarkSaved()
    {
        m_modified = false;
        Tell(Event::Saved);
    }
    bool Modified() const { return m_modified; }

    // True when the caller may go on: nothing unsaved (an empty list holds
    // nothing to lose), the user discarded it, or saved it successfully.
    bool MayDiscard();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Tell(Event event)
    {
        if (m_listener)
            m_listener(event);
    }

    QWidget *m_window;
    std::function<bool()> m_save;
    std::function<bool()> m_listEmpty;
    bool m_modified = false;
    std::function<void(Event)> m_listener;
};
