#include "UnsavedChanges.h"

#include <QCloseEvent>
#include <QMessageBox>
#include <QWidget>

UnsavedChanges::UnsavedChanges(QWidget *window, std::function<bool()> save, std::function<bool()> listEmpty)
    : m_window(window), m_save(std::move(save)), m_listEmpty(std::move(listEmpty))
{
    m_window->installEventFilter(this);
}

bool UnsavedChanges::MayDiscard()
{
    if (!m_modified || m_listEmpty())
        return true;
    const QMessageBox::StandardButton answer = QMessageBox::question(
        m_window, QStringLiteral("Lumiplex"), QStringLiteral("The list has unsaved changes."),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    switch (answer) {
    case QMessageBox::Save: return m_save();
    case QMessageBox::Discard:
        Tell(Event::Discarded);
        return true;
    default: return false;
    }
}

bool UnsavedChanges::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Close && !MayDiscard()) {
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
