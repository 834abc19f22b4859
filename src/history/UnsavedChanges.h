#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QWidget;

// Knows whether the list holds work that no file has, and asks before such
// work is thrown away: by the actions that replace the list and by closing
// the window, whichever way it is closed.
class UnsavedChanges : public QObject
{
public:
    // `save` runs "Save list" and tells whether a file was written;
    // `nothingToLose` tells whether there is no work at all to lose.
    UnsavedChanges(QWidget *window, std::function<bool()> save, std::function<bool()> nothingToLose);

    enum class Event { Changed, Saved };
    // Told of every change of the work while it is unsaved, and of the
    // list matching a file again.
    void SetListener(std::function<void(Event)> listener) { m_listener = std::move(listener); }
    // Ends the edits still in progress (a name or a field being typed), so
    // that they count before anything is asked or saved.
    void SetFinishEdits(std::function<void()> finish) { m_finishEdits = std::move(finish); }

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
    bool NothingToLose() const { return m_nothingToLose(); }
    void FinishEdits()
    {
        if (m_finishEdits)
            m_finishEdits();
    }

    // True when the caller may go on: nothing unsaved (an empty list holds
    // nothing to lose), the user discarded it, or saved it successfully.
    // `note`, when given, says more about what the answers do. The unsaved
    // work stays what it is (and kept against a crash) until the caller
    // really replaces it.
    bool MayDiscard(const QString &note = QString());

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
    std::function<bool()> m_nothingToLose;
    bool m_modified = false;
    std::function<void(Event)> m_listener;
    std::function<void()> m_finishEdits;
};
